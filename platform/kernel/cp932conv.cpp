// Conversion loops between code page 932 and UTF-16, over the tables of cp932table.cpp.
//
// Decoding, as Windows does: a code that the page leaves undefined (a defined lead byte with
// a trail byte that names nothing, or an undefined single byte) gives U+30FB, the page's
// default Unicode character. A lead byte that is followed by no valid trail byte (another
// kind of byte, or the end of the input) is not paired with it: the lead byte alone gives
// U+30FB and the next byte is read afresh, so a terminator or an ASCII delimiter after a cut
// character is never swallowed.
//
// Encoding: a character without a code becomes the default character ("?" unless the caller
// gives one); a surrogate pair is one character and gives one default character.
#include "codepages.h"

namespace plat {

namespace {
constexpr char16_t kUnicodeDefault = 0x30FB;
}

ConvResult Cp932ToWide(const unsigned char* src, size_t len, bool strict, Output<WCHAR>& out) {
  const Cp932Tables& t = Cp932();
  size_t i = 0;
  while (i < len) {
    unsigned char b = src[i];
    char16_t u;
    if (b < 0x80) {
      u = b;
      ++i;
    } else if (IsCp932LeadByte(b)) {
      if (i + 1 < len && IsCp932TrailByte(src[i + 1])) {
        u = t.dbcs[b << 8 | src[i + 1]];
        i += 2;
      } else {
        u = Cp932Tables::kNoChar;
        ++i;
      }
    } else {
      u = t.single[b];
      ++i;
    }
    if (u == Cp932Tables::kNoChar) {
      if (strict) return ConvResult::kInvalid;
      u = kUnicodeDefault;
    }
    if (!out.Put(static_cast<WCHAR>(u))) return ConvResult::kOverflow;
  }
  return ConvResult::kDone;
}

ConvResult WideToCp932(const WCHAR* src, size_t len, const char* def, size_t def_len,
                       bool* used_default, Output<char>& out) {
  const Cp932Tables& t = Cp932();
  for (size_t i = 0; i < len; ++i) {
    char16_t u = src[i];
    if (u < 0x80) {
      if (!out.Put(static_cast<char>(u))) return ConvResult::kOverflow;
      continue;
    }
    uint16_t code = t.encode[u];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < len && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) {
      ++i;  // a character outside the BMP: none of them is in the page
      code = Cp932Tables::kNoCode;
    }
    if (code == Cp932Tables::kNoCode) {
      *used_default = true;
      if (!out.Put(def, def_len)) return ConvResult::kOverflow;
    } else if (code < 0x100) {
      if (!out.Put(static_cast<char>(code))) return ConvResult::kOverflow;
    } else {
      const char pair[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
      if (!out.Put(pair, 2)) return ConvResult::kOverflow;
    }
  }
  return ConvResult::kDone;
}

}  // namespace plat
