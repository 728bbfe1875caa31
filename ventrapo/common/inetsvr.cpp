// One HTTP(S) exchange through WinInet for a request descriptor, and the descriptor's buffers.
#include "inetsvr.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "debuglog.h"
#include "memtrack.h"
#include "windows.h"
#include "wininet.h"

std::atomic<uint64_t> g_InetRecvBytes{0};
std::atomic<int> g_InetLogOn{0};

namespace {

const int RECV_STEP = 524288;  // the receive buffer's first size when the reply gives none
const char* const MEM_LABEL = "GetInetSvr_PageData";

// Closes the exchange's handles on every way out (request, connection, session). A thread that
// is killed unwinds through here: it also gives back the body it was receiving, which nobody
// will read.
struct InetHandles {
  InetSvrParam* EIP;
  HINTERNET hSession = NULL;
  HINTERNET hConnect = NULL;
  HINTERNET hRequest = NULL;
  explicit InetHandles(InetSvrParam* p) : EIP(p) {}
  ~InetHandles() {
    if (hRequest) InternetCloseHandle(hRequest);
    if (hConnect) InternetCloseHandle(hConnect);
    if (hSession) InternetCloseHandle(hSession);
    if (std::uncaught_exceptions() > 0 && EIP->RecvData) {
      MemFree(EIP->RecvData, MEM_LABEL);
      EIP->RecvData = NULL;
      EIP->RecvLen = 0;
    }
  }
};

// The page's time-out in seconds as WinInet milliseconds: never negative, never wrapped.
DWORD TimeOutMs(int seconds) {
  long long ms = (long long)(seconds < 0 ? 0 : seconds) * 1000;
  if (ms > 0xFFFFFFFELL) ms = 0xFFFFFFFELL;
  return (DWORD)ms;
}

// The reply's announced body length, -1 when it gives none.
long long ContentLength(HINTERNET request) {
  char text[32] = {};
  DWORD len = sizeof(text) - 1;
  DWORD index = 0;
  if (!HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH, text, &len, &index)) return -1;
  char* end = NULL;
  long long n = strtoll(text, &end, 10);
  return (end != text && *end == 0 && n >= 0) ? n : -1;
}

}  // namespace

int InitInetSvrParam(InetSvrParam* EIP) {
  memset(EIP, 0, sizeof(InetSvrParam));
  EIP->ConnectTimeOut = 60;
  EIP->RetryCount = 3;
  EIP->RetryWaitTime = 5000;
  g_InetRecvBytes = 0;
  return 0;
}

int GetInetSvr_PageData_AllocPost(InetSvrParam* EIP, int size) {
  if (size < 0) return 1;
  char* p = (char*)MemAlloc((size_t)size, MEM_LABEL);
  if (p == NULL && size > 0) return 1;
  if (EIP->PostData) MemFree(EIP->PostData, MEM_LABEL);
  EIP->PostData = p;
  if (p) memset(p, 0, (size_t)size);
  return 0;
}

int Close_GetInetSvr_PageData(InetSvrParam* EIP) {
  if (EIP->RecvData) {
    MemFree(EIP->RecvData, MEM_LABEL);
    EIP->RecvData = NULL;
  }
  if (EIP->PostData) {
    MemFree(EIP->PostData, MEM_LABEL);
    EIP->PostData = NULL;
  }
  return 0;
}

int Free_GetInetSvr_RecvData(InetSvrParam* EIP) {
  if (EIP->RecvData) MemFree(EIP->RecvData, MEM_LABEL);
  EIP->RecvData = NULL;
  EIP->RecvLen = 0;
  return 0;
}

int GetInetSvr_PageData(InetSvrParam* EIP) {
  int Retp = 0;
  InetHandles h(EIP);

  g_InetRecvBytes = 0;
  Free_GetInetSvr_RecvData(EIP);

  INTERNET_PORT port = (INTERNET_PORT)(EIP->Port & 0xFFFF);
  if (port == 0) port = (EIP->HttpOrHttps == 1) ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
  if (EIP->HttpOrHttps == 1) flags |= INTERNET_FLAG_SECURE;

  DWORD accType = INTERNET_OPEN_TYPE_PRECONFIG;
  if (EIP->ProxyMode == 0) accType = INTERNET_OPEN_TYPE_DIRECT;
  else if (EIP->ProxyMode == 1) accType = INTERNET_OPEN_TYPE_PROXY;
  char ProxyStr[256];  // at most 255 characters of "addr:port"
  char ProxyFull[sizeof(EIP->ProxyAddr) + 16];
  snprintf(ProxyFull, sizeof(ProxyFull), "%.*s:%d", (int)sizeof(EIP->ProxyAddr) - 1, EIP->ProxyAddr, EIP->ProxyPort);
  memcpy(ProxyStr, ProxyFull, sizeof(ProxyStr) - 1);
  ProxyStr[sizeof(ProxyStr) - 1] = 0;

  h.hSession = InternetOpenA("qolmprn_avx", accType, ProxyStr, "", 0);
  if (h.hSession == NULL) Retp = 1;
  if (g_InetLogOn) DebugLog("●InternetOpen() accType=%d ProxyStr=%s Retp=%d", (int)accType, ProxyStr, Retp);

  if (Retp == 0) {
    DWORD ms = TimeOutMs(EIP->ConnectTimeOut);
    InternetSetOptionA(h.hSession, INTERNET_OPTION_CONNECT_TIMEOUT, &ms, sizeof(ms));
    InternetSetOptionA(h.hSession, INTERNET_OPTION_RECEIVE_TIMEOUT, &ms, sizeof(ms));
    InternetSetOptionA(h.hSession, INTERNET_OPTION_SEND_TIMEOUT, &ms, sizeof(ms));
    InternetSetOptionA(h.hSession, INTERNET_OPTION_DATA_SEND_TIMEOUT, &ms, sizeof(ms));
    InternetSetOptionA(h.hSession, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, &ms, sizeof(ms));
    InternetSetOptionA(h.hSession, INTERNET_OPTION_SEND_TIMEOUT, &ms, sizeof(ms));
    InternetSetOptionA(h.hSession, INTERNET_OPTION_RECEIVE_TIMEOUT, &ms, sizeof(ms));

    h.hConnect = InternetConnectA(h.hSession, EIP->ServerAddr, port, NULL, NULL, INTERNET_SERVICE_HTTP, 0, 0);
    if (h.hConnect == NULL) Retp = 2;
  }
  if (g_InetLogOn) DebugLog("●InternetConnect() ServerAddr=%s port=%d Retp=%d", EIP->ServerAddr, (int)port, Retp);

  const char* verb = EIP->PostFlag ? "POST" : "GET";
  if (Retp == 0) {
    h.hRequest = HttpOpenRequestA(h.hConnect, verb, EIP->Param, NULL, NULL, NULL, flags, 0);
    if (h.hRequest == NULL) Retp = 3;
    if (g_InetLogOn) DebugLog("●HttpOpenRequest() Get_Or_Post=%s EIP->Param=%s Retp=%d", verb, EIP->Param, Retp);
  }

  if (Retp == 0 && EIP->ProxyMode == 1) {
    InternetSetOptionA(h.hRequest, INTERNET_OPTION_PROXY_USERNAME, EIP->ProxyUser,
                       (DWORD)strnlen(EIP->ProxyUser, sizeof(EIP->ProxyUser) - 1) + 1);
    InternetSetOptionA(h.hRequest, INTERNET_OPTION_PROXY_PASSWORD, EIP->ProxyPassword,
                       (DWORD)strnlen(EIP->ProxyPassword, sizeof(EIP->ProxyPassword) - 1) + 1);
  }

  if (Retp == 0) {
    if (EIP->PostFlag) {
      static const char hdr[] = "Content-Type: application/x-www-form-urlencoded\r\n";
      // A POST whose body was never made sends an empty one.
      char* body = EIP->PostData ? EIP->PostData : (char*)"";
      DWORD datalen = (DWORD)strlen(body);
      BOOL bres = HttpSendRequestA(h.hRequest, hdr, (DWORD)strlen(hdr), body, datalen);
      if (!bres) Retp = 5;
      if (g_InetLogOn)
        DebugLog("●HttpSendRequest() PostData=%s datalen=%d bres=%d GetLastError()=%d", body, (int)datalen, bres,
                 (int)GetLastError());
    } else {
      BOOL bres = HttpSendRequestA(h.hRequest, NULL, 0, NULL, 0);
      if (!bres) Retp = 5;
      if (g_InetLogOn) DebugLog("●HttpSendRequest() Retp=%d", Retp);
    }
  }

  if (Retp == 0) {
    char buf[8192];
    DWORD index = 0;
    for (;;) {
      memset(buf, 0, sizeof(buf));
      DWORD len = 8191;
      BOOL bret = HttpQueryInfoA(h.hRequest, HTTP_QUERY_STATUS_CODE, buf, &len, &index);
      if (bret && buf[0] != 0) EIP->Status_Code = atoi(buf);
      if (g_InetLogOn) DebugLog("●HttpQueryInfo() Status_Code=%d bret=%d", EIP->Status_Code, bret);
      if (!bret) break;
      index = index + 1;
    }
  }

  if (Retp == 0) {
    // The body goes straight into the receive buffer while it has room, one byte always kept
    // for the zero behind the body. The buffer is sized from the reply's Content-Length when
    // it gives one (one allocation for the whole body); otherwise, or when the body runs past
    // it, it starts at 512 KiB and doubles, so a reply of tens of megabytes costs a handful of
    // enlargements, not one per 512 KiB. Only a read that finds the buffer full goes through
    // the stack buffer, which is how the end of a body that filled it exactly is found.
    char buf[8192];
    long long announced = ContentLength(h.hRequest);
    long long room = 0;
    BOOL bret = TRUE;
    for (;;) {
      long long space = room - EIP->RecvLen - 1;
      char* dst = space > 0 ? EIP->RecvData + EIP->RecvLen : buf;
      DWORD want = space > 0 ? (DWORD)std::min<long long>(space, 8191) : 8191;
      DWORD got = 0;
      bret = InternetReadFile(h.hRequest, dst, want, &got);
      if (got > 0 && dst == buf) {
        long long need = (long long)EIP->RecvLen + got + 1;
        // A length that no buffer of this client could hold is no guide.
        long long first = (announced >= 0 && announced < INT_MAX) ? announced + 1 : RECV_STEP;
        long long newroom = room == 0 ? first : room * 2;
        newroom = std::max(newroom, need);
        if (newroom > INT_MAX && need <= INT_MAX) newroom = INT_MAX;
        char* p = NULL;
        if (g_InetLogOn) DebugLog("●memaloc=%d ", (int)(newroom > INT_MAX ? INT_MAX : newroom));
        if (newroom <= INT_MAX) p = (char*)MemRealloc(EIP->RecvData, (size_t)newroom, MEM_LABEL);
        if (p == NULL) {
          // The body cannot be held: a part of it is of no use to any caller.
          MemFree(EIP->RecvData, MEM_LABEL);
          EIP->RecvData = NULL;
          EIP->RecvLen = 0;
          g_InetRecvBytes = 0;
          Retp = -15;
          break;
        }
        EIP->RecvData = p;
        room = newroom;
        memcpy(EIP->RecvData + EIP->RecvLen, buf, got);
      }
      if (got > 0) {
        EIP->RecvLen += (int)got;
        EIP->RecvData[EIP->RecvLen] = 0;
        g_InetRecvBytes = (uint64_t)EIP->RecvLen;
      }
      if (!bret) {
        // The body broke off: half a reply is a failed exchange, to be retried like one.
        Retp = 5;
        break;
      }
      if (got == 0) break;
    }
    if (g_InetLogOn) DebugLog("●InternetReadFile() ReadByte=%d bret=%d", EIP->RecvLen, bret);
  }

  return Retp;
}

int GetInetSvr_PageData_Retry(InetSvrParam* EIP) {
  long long remain = EIP->RetryCount;
  for (;;) {
    int res = GetInetSvr_PageData(EIP);
    if (res == 0) return 0;
    remain--;
    DebugLog("ネット接続 障害コード=%d 残リトライ回数=%d", res, (int)(remain < INT_MIN ? INT_MIN : remain));
    if (remain <= 0) return res;
    Free_GetInetSvr_RecvData(EIP);
    EIP->Status_Code = 0;
    DebugLog("ネット接続 リトライ前ウェイト開始 %dms", EIP->RetryWaitTime);
    Sleep((DWORD)(EIP->RetryWaitTime < 0 ? 0 : EIP->RetryWaitTime));
    DebugLog("ネット接続 リトライ開始");
  }
}
