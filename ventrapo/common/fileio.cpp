// Whole-file helpers over the kernel's file calls.
#include "fileio.h"

#include <cstring>

#include "debuglog.h"
#include "memtrack.h"
#include "windows.h"

namespace {

// Block size for the copy in JoinFiles; a read that returns fewer bytes than this ends the copy.
const DWORD kJoinBlock = 65536;

// Writes all of `data`; false on a failed or short write.
bool WriteAll(HANDLE h, const char* data, size_t len) {
  while (len > 0) {
    // Each WriteFile takes at most 1 GiB, so a size_t length larger than a DWORD can hold is
    // written in several calls; a partial write moves on by what was written and loops.
    DWORD chunk = len > 0x40000000u ? 0x40000000u : static_cast<DWORD>(len);
    DWORD written = 0;
    // A call that reports success but writes nothing counts as failure, so the loop cannot spin
    // forever.
    if (!WriteFile(h, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    len -= written;
  }
  return true;
}

}  // namespace

// Reads up to n bytes and puts a zero at buffer[total], so the buffer needs n + 1 bytes. An empty
// file still gives 0 and an empty text. A null argument gives 1 without touching the buffer.
int ReadFileBytes(const char* path, char* buffer, uint32_t n) {
  if (path == nullptr || buffer == nullptr) return 1;
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    buffer[0] = 0;
    return 1;
  }
  // A read that fails keeps what came before it: the text read so far is the result.
  uint32_t total = 0;
  while (total < n) {
    DWORD got = 0;
    // A zero-byte read marks the end of the file.
    if (!ReadFile(h, buffer + total, n - total, &got, nullptr) || got == 0) break;
    total += got;
  }
  buffer[total] = 0;
  CloseHandle(h);
  return 0;
}

// The buffer must hold 1025 bytes: 1024 of text and the zero behind them.
int ReadFileText(const char* path, char* buffer) { return ReadFileBytes(path, buffer, 1024); }

int WriteFileText(const char* path, const char* text) {
  if (path == nullptr) return 1;
  // CREATE_ALWAYS empties an existing file first. A null text therefore leaves an empty file.
  HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  bool ok = WriteAll(h, text ? text : "", text ? strlen(text) : 0);
  CloseHandle(h);
  // A write that did not reach the file is a failure, not a success.
  return ok ? 0 : 2;
}

// Returns 2 without writing once the file has reached the limit. For example, with a limit of
// 1000, a file of exactly 1000 bytes is refused. A missing file is passed to AppendFile, whose
// OPEN_ALWAYS creates it.
int AppendFileLimited(const char* path, const char* text, uint32_t limit) {
  if (FileExists(path) && GetFileLength(path) >= limit) return 2;
  return AppendFile(path, text);
}

// Gives 0 for a null path or a file that cannot be opened, the same as for an empty file. With no
// high-part pointer, only the low 32 bits of the size come back.
uint32_t GetFileLength(const char* path) {
  if (path == nullptr) return 0;
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  DWORD size = GetFileSize(h, nullptr);
  CloseHandle(h);
  return size;
}

int GetFileLength64(const char* path, uint64_t* size) {
  // The size is cleared first, so every failure leaves it at 0; a null size pointer is allowed.
  if (size) *size = 0;
  if (path == nullptr) return 1;
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  LARGE_INTEGER li;
  li.QuadPart = 0;
  BOOL ok = GetFileSizeEx(h, &li);
  CloseHandle(h);
  if (!ok) return 1;
  if (size) *size = static_cast<uint64_t>(li.QuadPart);
  return 0;
}

int JoinFiles(const char* first, const char* second, const char* target) {
  if (first == nullptr || second == nullptr || target == nullptr) return 1;
  // FALSE lets CopyFileA overwrite an existing target. Codes: 1 for arguments or the copy, 2 for
  // the target, 3 for the second file, 4 for memory.
  if (!CopyFileA(first, target, FALSE)) return 1;
  HANDLE out = CreateFileA(target, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return 2;
  // A real offset can equal INVALID_SET_FILE_POINTER, so only a set last error marks failure.
  if (SetFilePointer(out, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
    CloseHandle(out);
    return 2;
  }
  HANDLE in = CreateFileA(second, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
  if (in == INVALID_HANDLE_VALUE) {
    CloseHandle(out);
    return 3;
  }
  char* block = static_cast<char*>(MemAlloc(kJoinBlock, "JoinFiles"));
  if (block == nullptr) {
    CloseHandle(in);
    CloseHandle(out);
    return 4;
  }
  // A failed read or write ends the join with an error rather than a cut target called done:
  // 3 for the second file, 2 for the target.
  int result = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in, block, kJoinBlock, &got, nullptr)) {
      result = 3;
      break;
    }
    if (got > 0 && !WriteAll(out, block, got)) {
      result = 2;
      break;
    }
    // A full block leads to one more read; at the end of the file that read returns 0 and ends the
    // loop here.
    if (got < kJoinBlock) break;
  }
  MemFree(block, "JoinFiles");
  CloseHandle(in);
  CloseHandle(out);
  return result;
}
