// Line input in three forms that differ only in how they read and how the line grows.
#include "lineinput.h"

#include "memtrack.h"

namespace {

const size_t kGrowStep = 1024;
const char kLabel[] = "LineInput";

// The line being built: its buffer, its length and the room the buffer has.
struct Line {
  char** buf;
  size_t len = 0;
  size_t room = 0;
  size_t step;  // 0: exact growth, one byte per character

  Line(char** b, size_t s) : buf(b), step(s) {}

  // Gives the buffer room for one more character and the terminator.
  bool Reserve() {
    if (len + 2 <= room) return true;
    size_t want = step == 0 ? len + 2 : room + step;
    if (want < len + 2) want = len + 2;
    char* p = static_cast<char*>(MemRealloc(*buf, want, kLabel));
    if (p == nullptr) return false;
    *buf = p;
    room = want;
    return true;
  }

  // Starts the line as an empty text in a buffer of its own.
  bool Start() {
    size_t want = step == 0 ? 1 : step;
    char* p = static_cast<char*>(MemRealloc(*buf, want, kLabel));
    if (p == nullptr) {
      if (*buf != nullptr) (*buf)[0] = 0;
      return false;
    }
    *buf = p;
    room = want;
    (*buf)[0] = 0;
    return true;
  }

  // Takes one byte; 1 at the line feed, 0 when stored, -1 when the line could not grow.
  int Take(char c) {
    if (c == '\r') return 0;
    if (c == '\n') return 1;
    if (!Reserve()) return -1;
    (*buf)[len++] = c;
    (*buf)[len] = 0;
    return 0;
  }
};

int ReadBytewise(HANDLE file, char** line, size_t step) {
  if (line == nullptr) return -1;
  Line l(line, step);
  if (!l.Start()) return -1;
  for (;;) {
    char c;
    DWORD got = 0;
    if (!ReadFile(file, &c, 1, &got, nullptr) || got == 0) return 0;
    int r = l.Take(c);
    if (r != 0) return r;
  }
}

}  // namespace

int LineInput(HANDLE file, char** line) { return ReadBytewise(file, line, 0); }

int LineInputGrow(HANDLE file, char** line) { return ReadBytewise(file, line, kGrowStep); }

int LineInputBuffered(HANDLE file, char** line, char* buffer, DWORD size, DWORD* count, DWORD* pos) {
  if (line == nullptr || buffer == nullptr || size == 0 || count == nullptr || pos == nullptr) return -1;
  Line l(line, kGrowStep);
  if (!l.Start()) return -1;
  for (;;) {
    if (*pos >= *count) {
      DWORD got = 0;
      *pos = 0;
      *count = 0;
      if (!ReadFile(file, buffer, size, &got, nullptr) || got == 0) return 0;
      *count = got;
    }
    int r = l.Take(buffer[*pos]);
    if (r < 0) return r;  // the byte stays unread
    ++*pos;
    if (r != 0) return r;
  }
}
