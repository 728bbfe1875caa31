// Splitting a server URL into scheme flag, port and the rest run together as the host.
#include "serverurl.h"

#include <stdlib.h>
#include <string.h>

#include "tokenlist.h"
#include "windows.h"

namespace {

bool AllDigits(const char* s) {
  if (*s == 0) return false;
  for (; *s; s++) {
    if (*s < '0' || *s > '9') return false;
  }
  return true;
}

}  // namespace

// Every token that is neither the scheme nor the port is appended to `host`: a path segment
// after the host name runs into it, which the callers of this parser have always lived with.
int ParseServerUrl(const char* url, char* host, int* port, int* https) {
  TokenList SDS;
  TokenList_Init(&SDS);
  TokenList_Split(&SDS, url, ":/", '"', 0);
  for (TokenNode* node = SDS.first; node != nullptr; node = node->next) {
    if (node->token == nullptr) continue;
    if (_stricmp(node->token, "HTTP") == 0) {
      *https = 0;
    } else if (_stricmp(node->token, "HTTPS") == 0) {
      *https = 1;
    } else if (AllDigits(node->token)) {
      *port = atoi(node->token);
    } else {
      const size_t have = strnlen(host, SERVER_URL_HOST_SIZE - 1);
      const size_t room = SERVER_URL_HOST_SIZE - 1 - have;
      const size_t add = strnlen(node->token, room);
      memcpy(host + have, node->token, add);
      host[have + add] = 0;
    }
  }
  TokenList_Free(&SDS);
  return 0;
}
