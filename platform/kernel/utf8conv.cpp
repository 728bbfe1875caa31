// Conversion loops between UTF-8 and UTF-16.
//
// Decoding replaces each ill-formed part with U+FFFD the way Windows does (one replacement for
// each maximal part that could begin a valid sequence; overlong forms, encoded surrogates and
// values above U+10FFFF are ill-formed). Encoding turns a lone surrogate into U+FFFD
// (EF BF BD). Neither reads past the length it is given.
#include "codepages.h"

namespace plat {

namespace {
constexpr char16_t kReplacement = 0xFFFD;
}

ConvResult Utf8ToWide(const unsigned char* src, size_t len, bool strict, Output<WCHAR>& out) {
  size_t i = 0;
  while (i < len) {
    unsigned char b = src[i];
    if (b < 0x80) {
      if (!out.Put(static_cast<WCHAR>(b))) return ConvResult::kOverflow;
      ++i;
      continue;
    }
    int need;
    uint32_t cp;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the first continuation byte
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      cp = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;  // no overlong forms
      if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      cp = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
      need = 0;  // a continuation byte without a lead, or a lead that never starts a sequence
      cp = 0;
    }
    size_t j = i + 1;
    bool ok = need > 0;
    for (int k = 0; ok && k < need; ++k) {
      if (j >= len || src[j] < lo || src[j] > hi) {
        ok = false;
        break;
      }
      cp = cp << 6 | (src[j] & 0x3F);
      ++j;
      lo = 0x80;
      hi = 0xBF;
    }
    if (!ok) {
      if (strict) return ConvResult::kInvalid;
      if (!out.Put(kReplacement)) return ConvResult::kOverflow;
      i = j;  // the lead and the continuation bytes that still fitted
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      const WCHAR pair[2] = {static_cast<WCHAR>(0xD800 | cp >> 10), static_cast<WCHAR>(0xDC00 | (cp & 0x3FF))};
      if (!out.Put(pair, 2)) return ConvResult::kOverflow;
    } else if (!out.Put(static_cast<WCHAR>(cp))) {
      return ConvResult::kOverflow;
    }
    i = j;
  }
  return ConvResult::kDone;
}

ConvResult WideToUtf8(const WCHAR* src, size_t len, Output<char>& out) {
  for (size_t i = 0; i < len; ++i) {
    uint32_t cp = src[i];
    if (cp < 0x80) {
      if (!out.Put(static_cast<char>(cp))) return ConvResult::kOverflow;
      continue;
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      if (cp <= 0xDBFF && i + 1 < len && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (src[i + 1] - 0xDC00);
        ++i;
      } else {
        cp = kReplacement;
      }
    }
    char bytes[4];
    size_t n;
    if (cp < 0x800) {
      bytes[0] = static_cast<char>(0xC0 | cp >> 6);
      bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
      n = 2;
    } else if (cp < 0x10000) {
      bytes[0] = static_cast<char>(0xE0 | cp >> 12);
      bytes[1] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
      n = 3;
    } else {
      bytes[0] = static_cast<char>(0xF0 | cp >> 18);
      bytes[1] = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      bytes[2] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      bytes[3] = static_cast<char>(0x80 | (cp & 0x3F));
      n = 4;
    }
    if (!out.Put(bytes, n)) return ConvResult::kOverflow;
  }
  return ConvResult::kDone;
}

}  // namespace plat
