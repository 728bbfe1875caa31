// Shell file operations: silent, without confirmation or error dialogs, one name each side.
#include "shellfile.h"

#include <cstring>

#include "pathutil.h"
#include "shellapi.h"
#include "sjischar.h"
#include "windows.h"

namespace {

const FILEOP_FLAGS kFlags = FOF_NOERRORUI | FOF_NOCONFIRMATION | FOF_SILENT | FOF_MULTIDESTFILES;  // 0x415
const size_t kNameMax = 258;

// Copies `path` into `list` as a list of one name (two zero bytes at the end) without one
// trailing separator. A path longer than the list holds is refused, not cut.
bool MakeList(const char* path, char* list, size_t max) {
  size_t len = strlen(path);
  if (len > max) return false;
  memcpy(list, path, len + 1);
  // A trailing 0x5C that is the second byte of a character (ソ) stays: it is part of the name.
  CutLastBackslash(list);
  list[strlen(list) + 1] = 0;
  return true;
}

// Equal without regard to the case of letters; the second byte of a double-byte character is
// compared as it is (83 41 and 83 61 are different characters).
bool SamePath(const char* a, const char* b) {
  bool trail = false;
  for (size_t i = 0;; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (!trail) {
      if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
      if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    }
    if (x != y) return false;
    if (x == 0) return true;
    trail = !trail && IsSjisLeadByte(x);
  }
}

}  // namespace

int ShellFileOp(const char* from, const char* to, int operation) {
  if (from == nullptr || to == nullptr) return 0;
  if (SamePath(from, to)) return 0;
  char from_list[kNameMax + 2];
  char to_list[kNameMax + 2];
  if (!MakeList(from, from_list, kNameMax) || !MakeList(to, to_list, kNameMax)) return 0;
  SHFILEOPSTRUCTA op;
  memset(&op, 0, sizeof op);
  op.hwnd = nullptr;
  op.wFunc = static_cast<UINT>(operation);
  op.pFrom = from_list;
  op.pTo = to_list;
  op.fFlags = kFlags;
  return SHFileOperationA(&op) == 0 ? 1 : 0;
}

int ShellCopy(const char* from, const char* to) { return ShellFileOp(from, to, FO_COPY); }
int ShellMove(const char* from, const char* to) { return ShellFileOp(from, to, FO_MOVE); }

int DeleteFolderTree(const char* path) {
  if (path == nullptr) return 1;
  char list[1024 + 2];
  size_t len = strlen(path);
  if (len > 1024) return 1;  // refused, not cut: a cut path could name another folder
  memcpy(list, path, len + 1);
  list[len + 1] = 0;
  SHFILEOPSTRUCTA op;
  memset(&op, 0, sizeof op);
  op.wFunc = FO_DELETE;
  op.pFrom = list;
  op.fFlags = kFlags;
  if (SHFileOperationA(&op) == 0) return 0;
  return RemoveDirectoryA(path) ? 0 : 1;
}
