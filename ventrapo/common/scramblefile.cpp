// Scrambled files: a whole file unscrambled into memory or into another file, and data written
// scrambled as a text file.
#include <cstring>

#include "debuglog.h"
#include "fileio.h"
#include "memtrack.h"
#include "textscramble.h"
#include "windows.h"

namespace {

// The largest accepted file, 1048575 bytes.
const uint32_t kMaxScrambledFile = 0xFFFFF;

}  // namespace

// The mode is ignored. A missing file returns 0 with *data null and *length -1. An unreadable or
// short file returns 3 or 4 and allocates nothing.
int EzCrypt_file2mem(int, const char* path, char** data, int* length) {
  if (data) *data = nullptr;
  if (length) *length = -1;
  if (path == nullptr || data == nullptr || length == nullptr) return 3;
  if (!FileExists(path)) return 0;
  uint32_t size = GetFileLength(path);
  if (size > kMaxScrambledFile) return 1;
  // One extra byte for the terminator, so the decoder is given a zero-terminated text.
  char* text = static_cast<char*>(MemAlloc(size + 1, "EzCrypt_file2mem"));
  if (text == nullptr) return 2;
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    MemFree(text, "EzCrypt_file2mem");
    return 3;
  }
  uint32_t total = 0;
  while (total < size) {
    DWORD got = 0;
    // Reads go on after partial reads. A read of zero bytes means the file ended early, which
    // gives 4.
    if (!ReadFile(h, text + total, size - total, &got, nullptr) || got == 0) break;
    total += got;
  }
  CloseHandle(h);
  if (total != size) {
    MemFree(text, "EzCrypt_file2mem");
    return 4;
  }
  text[size] = 0;
  char* plain = nullptr;
  int plainLength = 0;
  int r = CryDecodeData(text, static_cast<int>(size), &plain, &plainLength);
  // The scrambled copy is freed either way. The plain block goes to the caller, who frees it with
  // MemFree.
  MemFree(text, "EzCrypt_file2mem");
  if (r != 0) return 5;
  *data = plain;
  *length = plainLength;
  return 0;
}

// A missing source gives r 0 with data null. The target is then created empty and the result is 0.
int EzCrypt_file2file(int mode, const char* source, const char* target) {
  char* data = nullptr;
  int length = 0;
  int r = EzCrypt_file2mem(mode, source, &data, &length);
  if (r != 0) return r;
  HANDLE h = target ? CreateFileA(target, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)
                    : INVALID_HANDLE_VALUE;
  if (h == INVALID_HANDLE_VALUE) {
    if (data) MemFree(data, "EzCrypt_file2file");
    return 6;
  }
  int result = 0;
  int done = 0;
  while (data != nullptr && done < length) {
    DWORD written = 0;
    // Writes go on after partial writes. A write of zero bytes gives 7.
    if (!WriteFile(h, data + done, static_cast<DWORD>(length - done), &written, nullptr) || written == 0) {
      result = 7;
      break;
    }
    done += static_cast<int>(written);
  }
  CloseHandle(h);
  if (data) MemFree(data, "EzCrypt_file2file");
  return result;
}

// The mode is ignored. 1 means encoding failed and 3 means the text could not be written.
int EzCrypt_mem2file(int, const void* data, int length, const char* target) {
  char* text = nullptr;
  int textLength = 0;
  if (CryEncodeData(data, length, &text, &textLength) != 0) return 1;
  int r = WriteFileText(target, text);
  MemFree(text, "EzCrypt_mem2file");
  return r == 0 ? 0 : 3;
}
