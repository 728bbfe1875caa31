// The signature ID used when the caller gives none: a time stamp of the local time.
#include <cstdio>

#include "EtxSign.h"
#include "windows.h"

std::string MakeDefaultSignatureId() {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04u%02u%02u%02u%02u%02u%02u", unsigned(st.wYear),
                unsigned(st.wMonth), unsigned(st.wDay), unsigned(st.wHour), unsigned(st.wMinute),
                unsigned(st.wSecond), unsigned(st.wMilliseconds));
  return buf;
}
