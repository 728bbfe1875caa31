/*
 * Compares a caller's version with the packed file version, the MS word giving major and minor and
 * the LS word release and build; the first unequal part decides.
 */
#include "Version.h"

int CompareWithFileVersion(const VS_FIXEDFILEINFO& info, int32_t major, int32_t minor,
                           int32_t release, int32_t build) {
  const int32_t own[4] = {int32_t(info.dwFileVersionMS >> 16), int32_t(info.dwFileVersionMS & 0xFFFF),
                          int32_t(info.dwFileVersionLS >> 16), int32_t(info.dwFileVersionLS & 0xFFFF)};
  const int32_t given[4] = {major, minor, release, build};
  for (int i = 0; i < 4; ++i) {
    if (given[i] < own[i]) return 1;
    if (given[i] > own[i]) return -1;
  }
  return 0;
}
