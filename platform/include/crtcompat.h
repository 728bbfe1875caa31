// C run-time names of the Windows compiler that the system's code calls, over the C library.
// Their Windows behaviour is kept where it differs from the nearest C function: _snprintf does
// not terminate a text that fills the buffer, the *_s copies report a short buffer instead of
// overrunning it, and the path split knows Shift-JIS (a 0x5C trail byte is no separator).
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <time.h>

typedef int errno_t;
typedef int64_t __time64_t;

#define _TRUNCATE ((size_t)-1)
#define STRUNCATE 80
#define _MAX_PATH 260
#define _MAX_DRIVE 3
#define _MAX_DIR 256
#define _MAX_FNAME 256
#define _MAX_EXT 256

// Case-insensitive for ASCII letters only, comparing as lower case (as Windows orders them).
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, size_t n);

// At most `count` bytes. Output shorter than `count` is terminated and its length returned;
// output of exactly `count` bytes is not terminated; longer output is cut to `count` bytes,
// not terminated, and gives -1.
int _snprintf(char* buf, size_t count, const char* format, ...) __attribute__((format(printf, 3, 4)));
int _vsnprintf(char* buf, size_t count, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
// Formats into `size` bytes with the terminator; output that does not fit leaves the buffer
// empty and gives -1 (Windows would stop the process).
int sprintf_s(char* buf, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int vsprintf_s(char* buf, size_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// 0, EINVAL (null arguments) or ERANGE (the text does not fit: the destination becomes empty).
errno_t strcpy_s(char* dst, size_t size, const char* src);
// Copies at most `count` bytes; `count` _TRUNCATE copies what fits and gives STRUNCATE when
// the text was cut.
errno_t strncpy_s(char* dst, size_t size, const char* src, size_t count);
errno_t strcat_s(char* dst, size_t size, const char* src);
char* _strdup(const char* s);

// Radix 2-36 with lower-case letters; a minus sign only in radix 10 (other radixes show the
// two's complement, of 32 bits for int and long as on Windows).
char* _itoa(int value, char* buf, int radix);
char* _ltoa(long value, char* buf, int radix);
char* _i64toa(long long value, char* buf, int radix);
char* _ui64toa(unsigned long long value, char* buf, int radix);
long long _atoi64(const char* s);

// Splits a path into drive ("X:" when the second byte is ':'), folder (up to and including the
// last '\' or '/' that is not the trail byte of a double-byte character), name and extension
// (from the last '.' of the name). Any output may be null. _splitpath cuts each part to its
// _MAX_* size; _splitpath_s gives ERANGE (and empties every output) when a part does not fit.
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext);
errno_t _splitpath_s(const char* path, char* drive, size_t drive_size, char* dir, size_t dir_size,
                     char* fname, size_t fname_size, char* ext, size_t ext_size);
// Joins the parts; a folder that does not end in a separator gets '/', this system's separator.
void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext);

// 64-bit time functions; the result of _localtime64 belongs to the calling thread. Times before
// 1970 or after 3000 give NULL / -1 as on Windows.
struct tm* _localtime64(const __time64_t* t);
__time64_t _mktime64(struct tm* tm);
__time64_t _time64(__time64_t* t);

#ifdef __cplusplus
// The array forms that take the size from the destination.
template <size_t N>
inline int sprintf_s(char (&buf)[N], const char* format, ...) __attribute__((format(printf, 2, 3)));
template <size_t N>
inline int sprintf_s(char (&buf)[N], const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vsprintf_s(buf, N, format, args);
  va_end(args);
  return n;
}
template <size_t N>
inline errno_t strcpy_s(char (&dst)[N], const char* src) {
  return strcpy_s(dst, N, src);
}
template <size_t N>
inline errno_t strncpy_s(char (&dst)[N], const char* src, size_t count) {
  return strncpy_s(dst, N, src, count);
}
template <size_t N>
inline errno_t strcat_s(char (&dst)[N], const char* src) {
  return strcat_s(dst, N, src);
}
#endif
