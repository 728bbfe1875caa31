// The HTTP(S) client: one request descriptor, one exchange through WinInet, and its retries.
#pragma once

#include <atomic>
#include <cstdint>

struct InetSvrParam {
  int HttpOrHttps;  // 1 = HTTPS, anything else HTTP
  char ServerAddr[1024];
  char Param[1024];  // request path with query
  int PostFlag;      // non-zero: POST with PostData
  char* PostData;    // owned: GetInetSvr_PageData_AllocPost / Close_GetInetSvr_PageData
  uint32_t Port;     // low 16 bits used; 0 = the scheme's default
  int ConnectTimeOut;  // seconds, for connecting, sending and receiving
  int ProxyMode;       // 0 direct, 1 ProxyAddr:ProxyPort, other: the system's configuration
  char ProxyAddr[1024];
  int ProxyPort;
  char ProxyUser[256];
  char ProxyPassword[256];
  int Status_Code;
  char* RecvData;  // owned; always followed by a zero byte
  int RecvLen;
  int RetryCount;
  int RetryWaitTime;  // milliseconds
};

// Body bytes received so far by the exchange in progress (progress screens read it).
extern std::atomic<uint64_t> g_InetRecvBytes;
// Detailed exchange lines in the debug log.
extern std::atomic<int> g_InetLogOn;

int InitInetSvrParam(InetSvrParam* EIP);
// As InitInetSvrParam, with time-out and retries from the thread slot's copy of the settings.
int InitInetSvrParamFromSlot(InetSvrParam* EIP, int slot);
int GetInetSvr_PageData_AllocPost(InetSvrParam* EIP, int size);
// 0 done (whatever the status), 1 session, 2 connection, 3 request, 5 send or a body that broke
// off, -15 the body could not be held in memory (nothing of it is kept).
int GetInetSvr_PageData(InetSvrParam* EIP);
int GetInetSvr_PageData_Retry(InetSvrParam* EIP);
int Close_GetInetSvr_PageData(InetSvrParam* EIP);
// Frees the received body (RecvData null, RecvLen 0); the body to send and the settings stay.
int Free_GetInetSvr_RecvData(InetSvrParam* EIP);
int InetDebugCheck(void);
