// The service may sit under a path of its own (the ComServer address "https://host/ctx/"), and
// a job may name another server for its own requests (its PrnSvrName). Either replaces the
// default "/Ruvix/print/" with its own path before the action name. A print server may take a
// request to another host, never off HTTPS: the list entry that names it does not get to send
// the staff code, request identifier and print data of a run over TLS in the clear.
#include "correcturl.h"

#include <cstdio>
#include <cstring>

#include "crackurl.h"
#include "debuglog.h"
#include "windows.h"

namespace {

bool HasPath(const char* path) { return path != nullptr && path[0] != 0 && strcmp(path, "/") != 0; }

void JoinPath(char* param, const char* path, const char* action) {
  size_t n = strlen(path);
  const char* sep = (n > 0 && path[n - 1] == '/') ? "" : "/";
  snprintf(param, CORRECTURL_BUF, "%s%s%s", path, sep, action);
}

}  // namespace

int CorrectServerUrl(const char* comServerPath, char* param, const char* action, const char* prnSvrName,
                     int* https, int* port, char* server) {
  if (HasPath(comServerPath)) JoinPath(param, comServerPath, action);
  DebugLog("ComServer指定の補正 URLStr=%s Server=%s Param=%s https=%d port=%d", comServerPath ? comServerPath : "",
           server, param, *https, *port);
  if (prnSvrName == nullptr) return 0;

  if (prnSvrName[0] != 0 && _stricmp(prnSvrName, "null") != 0) {
    char host[256];
    char path[256];
    int crackedPort = 0, crackedHttps = 0;
    CrackServerUrl(prnSvrName, host, &crackedPort, &crackedHttps, path);
    if (*https == 1 && crackedHttps != 1) {
      DebugLog("PrnSvrName指定を拒否 HTTPSからHTTPへは切り替えません PrnSvrName=%s Server=%s", prnSvrName, server);
    } else {
      *https = crackedHttps;
      *port = crackedPort;
      snprintf(server, CORRECTURL_BUF, "%.255s", host);
      if (HasPath(path)) JoinPath(param, path, action);
    }
  }
  DebugLog("PrnSvrName指定の補正 PrnSvrName=%s Server=%s Param=%s https=%d port=%d", prnSvrName, server, param,
           *https, *port);
  return 0;
}
