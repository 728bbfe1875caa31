// ExStr: every operation sizes the buffer exactly to what it needs, then writes.
//
// A source may point into the string's own text (s.Add(s.text) doubles it): resizing can move
// or shorten the buffer under such a source, so those cases keep an offset or a copy first.
#include "exstr.h"

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "memtrack.h"

namespace {

const char kAllocLabel[] = "ExStr::AllocMem";
const char kFreeLabel[] = "ExStr::~ExStr";

bool Inside(const ExStr* s, const char* p) {
  if (s->text == nullptr || p == nullptr) return false;
  // The buffer holds length + 1 bytes; compare as integers to stay clear of pointer rules.
  uintptr_t b = reinterpret_cast<uintptr_t>(s->text);
  uintptr_t q = reinterpret_cast<uintptr_t>(p);
  return q >= b && q <= b + static_cast<uintptr_t>(s->length);
}

// A tracked copy of n bytes of `p` with a terminator, for sources inside the own text.
char* Duplicate(const char* p, size_t n) {
  char* copy = static_cast<char*>(MemAlloc(n + 1, kAllocLabel));
  if (copy == nullptr) return nullptr;
  memcpy(copy, p, n);
  copy[n] = 0;
  return copy;
}

// The text of a string whose first buffer could not be had: empty, never written, never
// freed, so that `text` is a terminated text from construction on.
char kNoText[1] = {0};

// The string's heap block (null while it has none).
char* Block(const ExStr* s) { return s->text == kNoText ? nullptr : s->text; }

}  // namespace

ExStr::ExStr() : text(nullptr), length(0) {
  if (Set("") == nullptr) text = kNoText;
}

ExStr::~ExStr() {
  if (Block(this) != nullptr) MemFree(text, kFreeLabel);
  text = nullptr;
}

char* ExStr::AllocMem(int mode, size_t n) {
  size_t base;
  if (mode == 0) {
    base = 0;
  } else if (mode == 1) {
    base = text != nullptr ? strlen(text) : 0;
  } else {
    return nullptr;
  }
  // `length` is a 32-bit count: a size it cannot express is refused, never wrapped.
  if (n > static_cast<size_t>(INT_MAX) - base) return nullptr;
  size_t size = base + n + 1;
  char* p = static_cast<char*>(MemRealloc(Block(this), size, kAllocLabel));
  if (p == nullptr) return nullptr;
  text = p;
  length = static_cast<int>(size - 1);
  return text;
}

char* ExStr::Set(const char* source) {
  if (source == nullptr) source = "";
  size_t n = strlen(source);
  if (Inside(this, source)) {
    char* copy = Duplicate(source, n);
    if (copy == nullptr) return nullptr;
    char* r = Set(copy);
    MemFree(copy, kAllocLabel);
    return r;
  }
  if (AllocMem(0, n) == nullptr) return nullptr;
  memcpy(text, source, n + 1);
  return text;
}

char* ExStr::Add(const char* source) {
  if (source == nullptr) source = "";
  size_t n = strlen(source);
  size_t old = text != nullptr ? strlen(text) : 0;
  bool inside = Inside(this, source);
  size_t offset = inside ? static_cast<size_t>(source - text) : 0;
  if (AllocMem(1, n) == nullptr) return nullptr;
  // Growing keeps every old byte, so a source in the own text is still at its offset; the
  // copy is a move because the appended part starts where that source's terminator was.
  const char* from = inside ? text + offset : source;
  memmove(text + old, from, n);
  text[old + n] = 0;
  return text;
}

char* ExStr::Format(const char* format, ...) {
  // Formatting goes into a buffer of its own, so the arguments may point into the current
  // text, and a failure leaves the current text as it was.
  size_t capacity = 256;
  const size_t step = 4096;
  char* buf = nullptr;
  for (;;) {
    char* p = static_cast<char*>(MemRealloc(buf, capacity + 1, kAllocLabel));
    if (p == nullptr) {
      MemFree(buf, kAllocLabel);
      return nullptr;
    }
    buf = p;
    va_list ap;
    va_start(ap, format);
    int r = vsnprintf(buf, capacity + 1, format, ap);
    va_end(ap);
    if (r < 0 || r > INT_MAX - 1) {
      // An output that can never be produced: give up instead of growing without end.
      MemFree(buf, kAllocLabel);
      return nullptr;
    }
    if (static_cast<size_t>(r) <= capacity) {
      // Fits: cut the buffer to exactly the output and its terminator.
      size_t len = static_cast<size_t>(r);
      if (len + 1 < capacity + 1) {
        char* exact = static_cast<char*>(MemRealloc(buf, len + 1, kAllocLabel));
        if (exact == nullptr) {
          MemFree(buf, kAllocLabel);
          return nullptr;
        }
        buf = exact;
      }
      MemFree(Block(this), kFreeLabel);
      text = buf;
      length = static_cast<int>(len);
      return text;
    }
    if (capacity > static_cast<size_t>(INT_MAX) - step) {
      MemFree(buf, kAllocLabel);
      return nullptr;
    }
    capacity += step;
  }
}

char* ExStr::SetSub(const char* source, int offset, int n) {
  if (source == nullptr || n < 0 || offset < 0) return nullptr;
  const char* from = source + offset;
  if (Inside(this, from)) {
    size_t avail = strnlen(from, static_cast<size_t>(n));
    char* copy = Duplicate(from, avail);
    if (copy == nullptr) return nullptr;
    char* r = SetSub(copy, 0, n);
    MemFree(copy, kAllocLabel);
    return r;
  }
  if (AllocMem(0, static_cast<size_t>(n)) == nullptr) return nullptr;
  // When the source ends early the rest stays cleared rather than holding old heap bytes.
  memset(text, 0, static_cast<size_t>(n) + 1);
  CopyN(text, from, static_cast<size_t>(n));
  text[n] = 0;
  return text;
}

char* ExStr::Fill(int n, int ch) {
  if (n < 0) return nullptr;
  if (AllocMem(0, static_cast<size_t>(n)) == nullptr) return nullptr;
  memset(text, ch, static_cast<size_t>(n));
  text[n] = 0;
  return text;
}

int ExStr::GetToken(const char* source, const char* delimiters, const char** rest, int quote) {
  if (source == nullptr) source = "";
  if (delimiters == nullptr) delimiters = "";
  bool quoted = false;
  size_t count = 0;
  int result = 0;
  for (;; ++count) {
    unsigned char c = static_cast<unsigned char>(source[count]);
    if (c == 0) break;
    if (quote != 0 && c == static_cast<unsigned char>(quote)) {
      quoted = !quoted;
      continue;
    }
    if (!quoted && strchr(delimiters, c) != nullptr) {
      result = c;
      break;
    }
  }
  // The rest pointer points into the source; when that is this string's own text, it is
  // only good until the text is resized below.
  if (rest != nullptr) *rest = result != 0 ? source + count + 1 : source + count;
  const char* from = source;
  char* copy = nullptr;
  if (Inside(this, source)) {
    copy = Duplicate(source, count);
    if (copy == nullptr) return result;
    from = copy;
  }
  if (AllocMem(0, count) != nullptr) {
    CopyN(text, from, count);
    text[count] = 0;
  }
  MemFree(copy, kAllocLabel);
  return result;
}

int ExStr::StrLen(const char* s) { return s != nullptr ? static_cast<int>(strlen(s)) : 0; }
int ExStr::GetLen(const char* s) { return StrLen(s); }
char* ExStr::CatN(char* destination, const char* source, size_t n) { return StrCatN(destination, source, n); }
char* ExStr::CopyN(char* destination, const char* source, size_t n) { return StrCopyN(destination, source, n); }
