// GetComputerNameA: the NetBIOS-style name Windows gives, made from the host name: its first
// label, in upper case, at most MAX_COMPUTERNAME_LENGTH characters. GetComputerNameExW: the DNS
// host name, the same first label as it is.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "windows.h"

namespace {

// The host name's first label; VS_PLAT_HOST_NAME stands in for the system's (tests).
std::string HostLabel() {
  char host[256] = {};
  const char* set = std::getenv("VS_PLAT_HOST_NAME");
  if (set) {
    std::strncpy(host, set, sizeof host - 1);
  } else if (gethostname(host, sizeof host - 1) != 0) {
    host[0] = '\0';
  }
  return std::string(host, std::strcspn(host, "."));
}

}  // namespace

BOOL GetComputerNameA(LPSTR buf, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string name = HostLabel();
  if (name.empty()) name = "LOCALHOST";
  if (name.size() > MAX_COMPUTERNAME_LENGTH) name.resize(MAX_COMPUTERNAME_LENGTH);
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (!buf || *size < name.size() + 1) {
    *size = static_cast<DWORD>(name.size() + 1);
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  std::memcpy(buf, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size());
  return TRUE;
}

BOOL GetComputerNameExW(COMPUTER_NAME_FORMAT format, LPWSTR buf, LPDWORD size) {
  if (!size || (format != ComputerNameDnsHostname && format != ComputerNamePhysicalDnsHostname)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string label = HostLabel();
  int n = label.empty() ? 0 : MultiByteToWideChar(CP_UTF8, 0, label.c_str(), -1, nullptr, 0);
  if (n <= 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!buf || *size < static_cast<DWORD>(n)) {
    *size = static_cast<DWORD>(n);
    SetLastError(ERROR_MORE_DATA);
    return FALSE;
  }
  MultiByteToWideChar(CP_UTF8, 0, label.c_str(), -1, buf, n);
  *size = static_cast<DWORD>(n - 1);
  return TRUE;
}
