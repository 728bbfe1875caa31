// The Windows C run-time names of crtcompat.h, over the C library.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "windows.h"

namespace {

// Folds only A to Z, so bytes at or above 0x80, including every byte of a double-byte character,
// compare as they are: 'A' (65) becomes 'a' (97).
int LowerAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

bool IsLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Digits are gathered least significant first into scratch space (64 binary digits is the most any
// value needs), then copied out reversed after an optional '-'. The do-while makes 0 give "0", and
// 255 in radix 16 gives "ff". A radix outside 2..36 leaves an empty string.
char* UnsignedToText(unsigned long long value, bool negative, char* buf, int radix) {
  if (!buf) return buf;
  if (radix < 2 || radix > 36) {
    buf[0] = '\0';
    return buf;
  }
  char digits[72];
  int n = 0;
  do {
    int d = static_cast<int>(value % static_cast<unsigned>(radix));
    digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    value /= static_cast<unsigned>(radix);
  } while (value);
  char* p = buf;
  if (negative) *p++ = '-';
  while (n) *p++ = digits[--n];
  *p = '\0';
  return buf;
}

// Only radix 10 shows a sign; any other radix prints `twos`, the caller's unsigned view of the
// value. Negating through 0ULL - value works even for the most negative value. So -5 in radix 10
// gives "-5", and _itoa(-1, buf, 16) gives "ffffffff".
char* SignedToText(long long value, unsigned long long twos, char* buf, int radix) {
  if (radix == 10 && value < 0) return UnsignedToText(0ULL - static_cast<unsigned long long>(value), true, buf, radix);
  return UnsignedToText(radix == 10 ? static_cast<unsigned long long>(value) : twos, false, buf, radix);
}

}  // namespace

// The result is the difference of the folded bytes at the first mismatch, so "abc" against "ABD"
// gives 'c' - 'd' = -1. The !ca test stops the loop when both strings end together.
int _stricmp(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ca = LowerAscii(static_cast<unsigned char>(*a));
    int cb = LowerAscii(static_cast<unsigned char>(*b));
    if (ca != cb || !ca) return ca - cb;
  }
}

// The same as _stricmp but over at most n bytes; n of 0 gives 0.
int _strnicmp(const char* a, const char* b, size_t n) {
  for (; n; --n, ++a, ++b) {
    int ca = LowerAscii(static_cast<unsigned char>(*a));
    int cb = LowerAscii(static_cast<unsigned char>(*b));
    if (ca != cb || !ca) return ca - cb;
  }
  return 0;
}

// The va_list is copied first because vsnprintf consumes `args`, and a second pass is needed to
// format the whole text. Text that fits returns its length. Text of exactly `count` bytes is
// copied without a terminator and returns `count`. Longer text is cut to `count` bytes and returns
// -1: "hello" with count 4 leaves "hell" and gives -1.
int _vsnprintf(char* buf, size_t count, const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  int n = vsnprintf(buf, count, format, args);
  if (n < 0) {
    va_end(again);
    return -1;
  }
  if (static_cast<size_t>(n) < count) {
    va_end(again);
    return n;
  }
  // The text fills or overflows the buffer: Windows puts `count` bytes and no terminator.
  std::string full(static_cast<size_t>(n) + 1, '\0');
  vsnprintf(full.data(), full.size(), format, again);
  va_end(again);
  if (count) memcpy(buf, full.data(), count);
  return static_cast<size_t>(n) == count ? n : -1;
}

int _snprintf(char* buf, size_t count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = _vsnprintf(buf, count, format, args);
  va_end(args);
  return n;
}

// On overflow buf is emptied rather than left with cut text. "hello" into size 5 fails, because
// the terminator needs a sixth byte.
int vsprintf_s(char* buf, size_t size, const char* format, va_list args) {
  if (!buf || !size || !format) {
    errno = EINVAL;
    return -1;
  }
  int n = vsnprintf(buf, size, format, args);
  if (n < 0 || static_cast<size_t>(n) >= size) {
    buf[0] = '\0';
    errno = ERANGE;
    return -1;
  }
  return n;
}

int sprintf_s(char* buf, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vsprintf_s(buf, size, format, args);
  va_end(args);
  return n;
}

// After the first check, every failure empties dst. The test is len >= size because the terminator
// needs a byte too.
errno_t strcpy_s(char* dst, size_t size, const char* src) {
  if (!dst || !size) return EINVAL;
  if (!src) {
    dst[0] = '\0';
    return EINVAL;
  }
  size_t len = strlen(src);
  if (len >= size) {
    dst[0] = '\0';
    return ERANGE;
  }
  memcpy(dst, src, len + 1);
  return 0;
}

// `count` limits how much of src is read, and _TRUNCATE takes all of src and cuts it to fit. With
// size 4 and src "hello": _TRUNCATE gives "hel" and STRUNCATE; count 5 gives ERANGE and an empty
// dst; count 3 gives "hel" and 0.
errno_t strncpy_s(char* dst, size_t size, const char* src, size_t count) {
  if (!dst || !size) return EINVAL;
  if (!src) {
    dst[0] = '\0';
    return count == 0 ? 0 : EINVAL;
  }
  size_t len = count == _TRUNCATE ? strlen(src) : strnlen(src, count);
  if (len < size) {
    memcpy(dst, src, len);
    dst[len] = '\0';
    return 0;
  }
  if (count == _TRUNCATE) {
    memcpy(dst, src, size - 1);
    dst[size - 1] = '\0';
    return STRUNCATE;
  }
  dst[0] = '\0';
  return ERANGE;
}

// strnlen is bounded by size, so a dst with no terminator inside its buffer fails with EINVAL.
// With size 8 and dst "abc", src "defg" fits (7 < 8), but "defgh" gives ERANGE.
errno_t strcat_s(char* dst, size_t size, const char* src) {
  if (!dst || !size) return EINVAL;
  size_t used = strnlen(dst, size);
  if (!src || used == size) {
    dst[0] = '\0';
    return EINVAL;
  }
  size_t len = strlen(src);
  if (used + len >= size) {
    dst[0] = '\0';
    return ERANGE;
  }
  memcpy(dst + used, src, len + 1);
  return 0;
}

char* _strdup(const char* s) { return s ? strdup(s) : nullptr; }

// The cast to uint32_t gives the 32-bit two's-complement pattern that non-decimal radices print.
char* _itoa(int value, char* buf, int radix) {
  return SignedToText(value, static_cast<uint32_t>(value), buf, radix);
}

char* _ltoa(long value, char* buf, int radix) {
  // Windows' long has 32 bits: a negative value in another radix shows 32 bits of ones.
  unsigned long long twos = value < 0 && value >= INT32_MIN ? static_cast<uint32_t>(value)
                                                           : static_cast<unsigned long long>(value);
  return SignedToText(value, twos, buf, radix);
}

char* _i64toa(long long value, char* buf, int radix) {
  return SignedToText(value, static_cast<unsigned long long>(value), buf, radix);
}

char* _ui64toa(unsigned long long value, char* buf, int radix) { return UnsignedToText(value, false, buf, radix); }

// A null string gives 0; strtoll reads base 10 up to the first non-digit.
long long _atoi64(const char* s) { return s ? strtoll(s, nullptr, 10) : 0; }

namespace {

struct PathParts {
  std::string drive, dir, fname, ext;
};

// A drive is taken only when the second byte is ':' and the first is not a lead byte. The scan
// steps over whole characters, so a 0x5C trail byte is never a separator. A separator also clears
// last_dot, so a dot inside a folder name is not an extension. "C:\d.x\n.txt" gives "C:", "\d.x\",
// "n", ".txt"; "a.b.c" gives fname "a.b" and ext ".c"; ".profile" gives an empty fname and ext
// ".profile".
PathParts Split(const char* path) {
  PathParts parts;
  const char* p = path;
  if (p[0] && p[1] == ':' && !IsLead(static_cast<unsigned char>(p[0]))) {
    parts.drive.assign(p, 2);
    p += 2;
  }
  const char* last_sep = nullptr;
  const char* last_dot = nullptr;
  for (const char* q = p; *q; ++q) {
    auto b = static_cast<unsigned char>(*q);
    if (IsLead(b) && q[1]) {
      ++q;  // the trail byte, whatever its value, is part of the character
      continue;
    }
    if (b == '\\' || b == '/') {
      last_sep = q;
      last_dot = nullptr;
    } else if (b == '.') {
      last_dot = q;
    }
  }
  const char* name = p;
  if (last_sep) {
    parts.dir.assign(p, last_sep + 1);
    name = last_sep + 1;
  }
  const char* end = name + strlen(name);
  if (last_dot) {
    parts.fname.assign(name, last_dot);
    parts.ext.assign(last_dot, end);
  } else {
    parts.fname.assign(name, end);
  }
  return parts;
}

// Copies at most size - 1 bytes and always terminates; a null `out` skips that part. "abcdef" with
// size 4 gives "abc".
void PutCut(char* out, const std::string& text, size_t size) {
  if (!out) return;
  size_t n = text.size() < size ? text.size() : size - 1;
  memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace

void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext) {
  PathParts parts = Split(path ? path : "");
  PutCut(drive, parts.drive, _MAX_DRIVE);
  PutCut(dir, parts.dir, _MAX_DIR);
  PutCut(fname, parts.fname, _MAX_FNAME);
  PutCut(ext, parts.ext, _MAX_EXT);
}

// Each part must be either null with size 0 or non-null with a non-zero size; otherwise every
// given buffer is emptied and EINVAL is returned. All parts are checked before any is copied, so
// ERANGE never leaves a partial result. Each part needs a size above its length to hold the
// terminator.
errno_t _splitpath_s(const char* path, char* drive, size_t drive_size, char* dir, size_t dir_size,
                     char* fname, size_t fname_size, char* ext, size_t ext_size) {
  struct Out {
    char* buf;
    size_t size;
  } outs[] = {{drive, drive_size}, {dir, dir_size}, {fname, fname_size}, {ext, ext_size}};
  auto clear = [&] {
    for (const Out& o : outs) {
      if (o.buf && o.size) o.buf[0] = '\0';
    }
  };
  bool bad = !path;
  for (const Out& o : outs) bad = bad || (o.buf ? o.size == 0 : o.size != 0);
  if (bad) {
    clear();
    return EINVAL;
  }
  PathParts parts = Split(path);
  const std::string* texts[] = {&parts.drive, &parts.dir, &parts.fname, &parts.ext};
  for (int i = 0; i < 4; ++i) {
    if (outs[i].buf && texts[i]->size() >= outs[i].size) {
      clear();
      return ERANGE;
    }
  }
  for (int i = 0; i < 4; ++i) {
    if (outs[i].buf) memcpy(outs[i].buf, texts[i]->c_str(), texts[i]->size() + 1);
  }
  return 0;
}

// Only the drive's first character is used, followed by ':'. A '/' is added after a dir that does
// not already end in a separator, and a '.' before an ext that lacks one. Drive "C", dir "x",
// fname "f", ext "txt" give "C:x/f.txt".
void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext) {
  if (!path) return;
  std::string out;
  if (drive && *drive) {
    out += drive[0];
    out += ':';
  }
  if (dir && *dir) {
    out += dir;
    // Is the last character a separator? A 0x5C trail byte is not.
    bool ends_with_sep = false;
    for (const char* q = dir; *q; ++q) {
      auto b = static_cast<unsigned char>(*q);
      if (IsLead(b) && q[1]) {
        ++q;
        ends_with_sep = false;
      } else {
        ends_with_sep = b == '\\' || b == '/';
      }
    }
    if (!ends_with_sep) out += '/';
  }
  if (fname) out += fname;
  if (ext && *ext) {
    if (ext[0] != '.') out += '.';
    out += ext;
  }
  memcpy(path, out.c_str(), out.size() + 1);
}

namespace {
constexpr __time64_t kLastTime = 32535215999LL;  // 3000-12-31 23:59:59 UTC
}

// The result is thread_local, so the pointer a thread gets stays valid until that same thread
// calls again. Negative times, and times later than a day past kLastTime, give null with errno
// EINVAL.
struct tm* _localtime64(const __time64_t* t) {
  static thread_local struct tm result;
  if (!t || *t < 0 || *t > kLastTime + 86400) {
    errno = EINVAL;
    return nullptr;
  }
  time_t value = static_cast<time_t>(*t);
  return localtime_r(&value, &result);
}

// mktime normalises *tm in place; a result outside the same range as _localtime64 gives -1.
__time64_t _mktime64(struct tm* tm) {
  if (!tm) return -1;
  time_t t = mktime(tm);
  if (t < 0 || t > kLastTime + 86400) return -1;
  return t;
}

__time64_t _time64(__time64_t* t) {
  __time64_t now = time(nullptr);
  if (t) *t = now;
  return now;
}
