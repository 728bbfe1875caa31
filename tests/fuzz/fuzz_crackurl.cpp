// Any text as the server address of a page or a job: host and path stay within the 256 bytes
// the callers give them, the port is a port, and the path argument changes nothing else.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "crackurl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string url(reinterpret_cast<const char*>(data), size);
  char host[256], path[256];
  memset(host, 0x5a, sizeof(host));
  memset(path, 0x5a, sizeof(path));
  int port = -1, https = -1;
  if (CrackServerUrl(url.c_str(), host, &port, &https, path) != 0) abort();
  if (memchr(host, 0, sizeof(host)) == nullptr || memchr(path, 0, sizeof(path)) == nullptr) abort();
  if (https != 0 && https != 1) abort();
  if (port < 0 || port > 65535) abort();
  // Without the path argument the same host comes back.
  char host2[256];
  int port2 = -1, https2 = -1;
  CrackServerUrl(url.c_str(), host2, &port2, &https2, nullptr);
  if (strcmp(host, host2) != 0 || port != port2 || https != https2) abort();
  return 0;
}
