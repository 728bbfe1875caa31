// Wide twin of CreateFolderPath: creates each folder of a wide path, under the long-path
// prefix so that paths past MAX_PATH work too. Failures are not reported; the result is 0.
#include "folderw.h"

#include "shellapi.h"

namespace {

const size_t kElement = 1024;  // wide characters of one element
const size_t kBuilt = 4096;    // wide characters of the path being built

bool IsSeparator(WCHAR c) { return c == u'\\' || c == u'/'; }

size_t WideLen(const WCHAR* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

}  // namespace

int CreateFolderPathW(const WCHAR* path, int withName) {
  if (path == nullptr) return 0;
  size_t len = WideLen(path);
  // The standard split: a drive "X:", the folder part up to the last separator, then the name
  // (with its extension). With the name, the whole path is the folder part.
  size_t drive = (len >= 2 && path[1] == u':') ? 2 : 0;
  size_t dir_end = drive;
  for (size_t i = drive; i < len; ++i) {
    if (IsSeparator(path[i])) dir_end = i + 1;
  }
  if (withName) dir_end = len;
  if (dir_end - drive >= kBuilt - 8) return 0;  // refused rather than cut

  WCHAR built[kBuilt];
  size_t b = 0;
  const WCHAR prefix[] = u"\\\\?\\";
  for (size_t i = 0; i < 4; ++i) built[b++] = prefix[i];
  for (size_t i = 0; i < drive; ++i) built[b++] = path[i];
  built[b] = 0;

  size_t i = drive;
  for (;;) {
    size_t start = i;
    while (i < dir_end && !IsSeparator(path[i])) ++i;
    if (i - start > kElement) return 0;  // an element longer than any folder name can be
    for (size_t k = start; k < i; ++k) built[b++] = path[k];
    built[b] = 0;
    // The bare prefix (a path starting at its root) names no folder.
    if (b > 4) CreateDirectoryW(built, nullptr);
    if (i >= dir_end) break;
    built[b++] = path[i];  // the separator as written
    built[b] = 0;
    ++i;
  }
  return 0;
}

int CreateFolderForFileW(const WCHAR* path) { return CreateFolderPathW(path, 0); }
int CreateFolderAllW(const WCHAR* path) { return CreateFolderPathW(path, 1); }
