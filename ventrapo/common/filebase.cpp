// The three file primitives the log needs; the other file helpers build on them.
#include <cstring>

#include "crtcompat.h"
#include "debuglog.h"
#include "sjischar.h"

int FileExists(const char* path) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(path, &fd);
  if (h == INVALID_HANDLE_VALUE) return 0;
  FindClose(h);
  return 1;
}

int AppendFile(const char* path, const char* text) {
  HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  int rc = 0;
  DWORD len = static_cast<DWORD>(strlen(text)), written = 0;
  if (SetFilePointer(h, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
    rc = 1;
  else if (!WriteFile(h, text, len, &written, nullptr) || written != len)
    rc = 1;
  CloseHandle(h);
  return rc;
}

int CreateFolderPath(const char* path, int withName) {
  if (!path || strlen(path) > MAX_PATH) return 1;

  // Blanks at both ends, then a leading and a trailing double quote, each on its own.
  char work[MAX_PATH + 1];
  const char* b = path;
  while (*b >= 0x01 && *b <= 0x20) ++b;
  size_t n = strlen(b);
  while (n > 0 && b[n - 1] >= 0x01 && b[n - 1] <= 0x20) --n;
  memcpy(work, b, n);
  work[n] = 0;
  char* s = work;
  if (s[0] == '"' && s[1] != 0) ++s;
  n = strlen(s);
  if (n > 0 && s[n - 1] == '"') s[--n] = 0;

  char drive[MAX_PATH + 1], dir[MAX_PATH * 2 + 2], fname[MAX_PATH + 1], ext[MAX_PATH + 1];
  _splitpath(s, drive, dir, fname, ext);
  if (withName) {
    strcat(dir, fname);
    strcat(dir, ext);
  }

  // Walk the folder part element by element. A 0x5C that is the trail byte of a double-byte
  // character belongs to its element; '/' separates as '\' does.
  size_t dlen = strlen(dir);
  unsigned char types[sizeof(dir)];
  GetSjisCharTypes(dir, types);
  char built[MAX_PATH * 3 + 4];
  strcpy(built, drive);
  size_t i = 0;
  for (;;) {
    size_t start = i;
    while (i < dlen && !((dir[i] == '\\' && types[i] != 2) || dir[i] == '/')) ++i;
    size_t blen = strlen(built);
    memcpy(built + blen, dir + start, i - start);
    built[blen + (i - start)] = 0;

    // An empty path is the root of an absolute path: it exists.
    if (built[0] != 0 && !CreateDirectoryA(built, nullptr)) {
      DWORD err = GetLastError();
      if (err == ERROR_ALREADY_EXISTS) {
        // fine
      } else if (err == ERROR_ACCESS_DENIED) {
        if (strlen(built) > 3) return 0;
      } else {
        return 1;
      }
    }
    if (i >= dlen) return 0;
    size_t len = strlen(built);
    built[len] = dir[i];
    built[len + 1] = 0;
    ++i;
  }
}

int CreateFolderAll(const char* path) { return CreateFolderPath(path, 1); }
int CreateFolderForFile(const char* path) { return CreateFolderPath(path, 0); }
