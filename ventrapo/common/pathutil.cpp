// Folder settings of the module and path texts.
//
// Folders are separated by '\' or '/', as the file calls accept both. A 0x5C byte that is the
// second byte of a double-byte character (ソ is 83 5C) is part of a name, never a separator,
// so every walk here classifies the bytes from the start of the text first.
#include "pathutil.h"

#include <cstring>

#include "crtcompat.h"
#include "shellapi.h"
#include "sjischar.h"
#include "windows.h"

char g_TempFolder[1024];
char g_ExeFolder[1024];

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

int GetDefaultTempFolder(char* out) {
  if (out == nullptr) return 0;
  char windows[MAX_PATH + 1] = {0};
  GetWindowsDirectoryA(windows, sizeof windows);
  out[0] = windows[0];
  strcpy(out + 1, ":\\TemporaryFiles");
  return 0;
}

void SetTempFolder(const char* path) {
  memset(g_TempFolder, 0, sizeof g_TempFolder);
  if (path == nullptr) return;
  strncpy(g_TempFolder, path, sizeof g_TempFolder - 1);
}

void GetTempFolder(char* out) {
  if (out == nullptr) return;
  if (g_TempFolder[0] != 0) {
    strcpy(out, g_TempFolder);
  } else {
    GetDefaultTempFolder(out);
  }
}

int InitExeFolder(void) {
  memset(g_ExeFolder, 0, sizeof g_ExeFolder);
  char path[MAX_PATH + 1] = {0};
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  // A path that did not fit comes back cut: its folder would be wrong, so it counts as unread.
  if (n == 0 || n >= sizeof path) return 1;
  char drive[MAX_PATH + 1], dir[MAX_PATH + 1], name[MAX_PATH + 1], ext[MAX_PATH + 1];
  _splitpath(path, drive, dir, name, ext);
  strcpy(g_ExeFolder, drive);
  strcat(g_ExeFolder, dir);
  size_t len = strlen(g_ExeFolder);
  unsigned char types[sizeof g_ExeFolder];
  GetSjisCharTypes(g_ExeFolder, types);
  if (len == 0 || !IsSeparator(g_ExeFolder[len - 1]) || types[len - 1] == 2) {
    strcat(g_ExeFolder, "\\");
  }
  return 0;
}

int CutLastBackslash(char* text) {
  if (text == nullptr) return 0;
  size_t len = strlen(text);
  if (len == 0 || !IsSeparator(text[len - 1])) return 0;
  if (GetSjisCharType(text, static_cast<int>(len - 1)) == 2) return 0;
  text[len - 1] = 0;
  return 0;
}

int SplitPathBack(const char* path, char* drive, char* folder, char* name, char* extension) {
  if (drive) drive[0] = 0;
  if (folder) folder[0] = 0;
  if (name) name[0] = 0;
  if (extension) extension[0] = 0;
  if (path == nullptr) return 0;
  // A longer path is taken as its first 261 bytes.
  char work[MAX_PATH + 2];
  strncpy(work, path, MAX_PATH + 1);
  work[MAX_PATH + 1] = 0;
  size_t len = strlen(work);
  unsigned char types[sizeof work];
  GetSjisCharTypes(work, types);

  enum State { kName, kNameAfterExt, kFolder, kDrive } state = kName;
  // The piece grows at its front: kept at the end of a buffer, `start` is its first byte.
  char piece[MAX_PATH + 2];
  size_t start = sizeof piece - 1;
  piece[start] = 0;
  auto take = [&](char* out) {
    if (out) strcpy(out, piece + start);
    start = sizeof piece - 1;
    piece[start] = 0;
  };
  auto push = [&](char c) { piece[--start] = c; };

  for (size_t i = len; i-- > 0;) {
    char c = work[i];
    bool trail = types[i] == 2;  // the second byte of a character is never a separator
    switch (state) {
      case kName:
      case kNameAfterExt:
        if (!trail && c == '.' && state == kName) {
          push(c);
          if (extension) {
            take(extension);
            state = kNameAfterExt;
          }
        } else if (!trail && IsSeparator(c)) {
          take(name);
          push(c);
          state = kFolder;
        } else if (!trail && c == ':') {
          take(name);
          push(c);
          state = kDrive;
        } else {
          push(c);
        }
        break;
      case kFolder:
        if (!trail && c == ':') {
          take(folder);
          push(c);
          state = kDrive;
        } else {
          push(c);
        }
        break;
      case kDrive:
        push(c);
        break;
    }
  }
  if (piece[start] != 0) {
    char* out = (state == kFolder) ? folder : (state == kDrive) ? drive : name;
    if (out) strcat(out, piece + start);
  }
  return 0;
}
