// The fixed part of the library's version resource.
#pragma once

#include "wintypes.h"

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
};

const VS_FIXEDFILEINFO& SigmoraFileVersion();

// 1 when the given version is older than the library's, -1 when newer, 0 when equal; the four
// numbers are compared in turn as signed 32-bit values.
int CompareWithFileVersion(const VS_FIXEDFILEINFO& info, int32_t major, int32_t minor,
                           int32_t release, int32_t build);
