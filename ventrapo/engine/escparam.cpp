// Escaping of values put into a request body.
//
// The server reads the body as a form, so '&', '%' and '+' must not reach it bare, and reads
// the param object text with its quote character and backslash escapes, so those get a
// backslash. Values are Shift-JIS: a trail byte of a double-byte character may be 0x5C, which is
// not a backslash there; escaping it would put a backslash into the middle of the character and
// corrupt the text the server stores.
#include <climits>
#include <cstddef>
#include <cstring>

#include "reqform.h"
#include "sjischar.h"

namespace {

// Bytes of the escaped form of one byte.
size_t EscapedLen(unsigned char c, int quote) {
  if (c == '&' || c == '%' || c == '+') return 3;
  if (quote != 0 && (c == (unsigned char)quote || c == '\\')) return 2;
  return 1;
}

char* Put(char* o, unsigned char c, int quote) {
  static const char kHex[] = "0123456789abcdef";
  if (c == '&' || c == '%' || c == '+') {
    *o++ = '%';
    *o++ = kHex[c >> 4];
    *o++ = kHex[c & 15];
  } else if (quote != 0 && (c == (unsigned char)quote || c == '\\')) {
    *o++ = '\\';
    *o++ = (char)c;
  } else {
    *o++ = (char)c;
  }
  return o;
}

// Length of the character at p: 2 for a Shift-JIS lead byte with its trail byte, else 1.
size_t CharLen(const unsigned char* p, int sjis) {
  if (sjis && IsSjisLeadByte(p[0]) && p[1] >= 0x40 && p[1] <= 0xFC) return 2;
  return 1;
}

}  // namespace

char* EscapeParamValueEx(ExStr* out, const char* value, int quote, int sjis) {
  const unsigned char* v = (const unsigned char*)(value ? value : "");
  size_t n = 0;
  for (size_t i = 0; v[i];) {
    size_t len = CharLen(v + i, sjis);
    n += (len == 2) ? 2 : EscapedLen(v[i], quote);
    i += len;
    if (n > (size_t)INT_MAX - 1) return nullptr;  // more than a body can ever carry
  }
  if (out->AllocMem(0, n) == nullptr) return nullptr;
  char* o = out->text;
  for (size_t i = 0; v[i];) {
    size_t len = CharLen(v + i, sjis);
    if (len == 2) {
      *o++ = (char)v[i];
      *o++ = (char)v[i + 1];
    } else {
      o = Put(o, v[i], quote);
    }
    i += len;
  }
  *o = 0;
  return out->text;
}

char* EscapeParamValue(ExStr* out, const char* value, int quote) { return EscapeParamValueEx(out, value, quote, 1); }

int IsDecimalIntText(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  if (*p == '-') p++;
  if (*p == 0) return 0;
  for (; *p; p++)
    if (*p < '0' || *p > '9') return 0;
  return 1;
}
