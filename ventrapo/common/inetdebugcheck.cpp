// A self-check of the HTTP client against a test server: one POST, the reply in a message box.
#include <cstring>

#include "inetsvr.h"
#include "utf8sjis.h"
#include "windows.h"
#include "winuser.h"

namespace {
// The developer's test server; the check is started by no command of the control.
const char* const CHECK_SERVER = "127.0.0.1";
}  // namespace

int InetDebugCheck(void) {
  InetSvrParam EIP;
  InitInetSvrParam(&EIP);
  strcpy(EIP.ServerAddr, CHECK_SERVER);
  EIP.Port = 8080;
  EIP.HttpOrHttps = 0;
  EIP.ProxyMode = 0;
  strcpy(EIP.Param, "/Ruvix/print/Batch.action");
  EIP.PostFlag = 1;
  const char* body = "printid=batch&userid=123";
  if (GetInetSvr_PageData_AllocPost(&EIP, (int)strlen(body) + 1) == 0) strcpy(EIP.PostData, body);
  GetInetSvr_PageData_Retry(&EIP);
  if (EIP.RecvData) {
    // The reply need not end in a zero byte; more than a screenful of it is never shown.
    char reply[4096];
    memset(reply, 0, sizeof(reply));
    memcpy(reply, EIP.RecvData, EIP.RecvLen < (int)sizeof(reply) - 1 ? EIP.RecvLen : sizeof(reply) - 1);
    char text[1024];
    memset(text, 0, sizeof(text));
    UTF8toSJIS(reply, text, sizeof(text));
    MessageBoxA(NULL, text, "", MB_OK);
  }
  Close_GetInetSvr_PageData(&EIP);
  MessageBoxA(NULL, "デバックチェック", "", MB_OK);
  return 0;
}
