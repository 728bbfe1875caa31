// The page gives the server as one address text; the HTTP client wants scheme flag, host, port
// and path. The platform's URL parser does the work. The result is 0 in every case: callers
// check the host, which stays empty when the text could not be cracked.
#include "crackurl.h"

#include <cstring>

#include "windows.h"
#include "wininet.h"

int CrackServerUrl(const char* url, char* host, int* port, int* https, char* path) {
  *port = 0;
  *https = 0;
  host[0] = 0;
  if (path) path[0] = 0;
  if (!url) return 0;

  char scheme[256], hostName[256], userName[256], password[256], urlPath[256], extraInfo[256];
  memset(scheme, 0, sizeof(scheme));
  memset(hostName, 0, sizeof(hostName));
  memset(userName, 0, sizeof(userName));
  memset(password, 0, sizeof(password));
  memset(urlPath, 0, sizeof(urlPath));
  memset(extraInfo, 0, sizeof(extraInfo));

  URL_COMPONENTSA uc;
  memset(&uc, 0, sizeof(uc));
  uc.dwStructSize = sizeof(uc);
  uc.lpszScheme = scheme;
  uc.dwSchemeLength = 255;
  uc.lpszHostName = hostName;
  uc.dwHostNameLength = 255;
  uc.lpszUserName = userName;
  uc.dwUserNameLength = 255;
  uc.lpszPassword = password;
  uc.dwPasswordLength = 255;
  uc.lpszUrlPath = urlPath;
  uc.dwUrlPathLength = 255;
  uc.lpszExtraInfo = extraInfo;
  uc.dwExtraInfoLength = 255;

  if (!InternetCrackUrlA(url, 0, 0, &uc)) {
    memset(password, 0, sizeof(password));
    return 0;
  }
  memset(password, 0, sizeof(password));
  if (uc.nScheme == INTERNET_SCHEME_HTTPS) *https = 1;
  strcpy(host, hostName);
  *port = uc.nPort;
  if (path) strcpy(path, urlPath);
  return 0;
}
