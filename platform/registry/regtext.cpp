/*
 * Converts text between UTF-16, UTF-8 and the ANSI code page for the registry store. UTF-8 and
 * UTF-16 convert directly into each other, and input that cannot be decoded becomes U+FFFD. Each
 * ANSI conversion passes through UTF-16 and calls the code-page function twice: first to learn the
 * size, then to fill the buffer. The byte variants carry string value data by treating a UTF-16
 * buffer as its raw in-memory bytes.
 */
#include "regtext.h"

#include <cstring>

#include "winbase.h"

namespace plat::reg {

std::string Utf16ToUtf8(const char16_t* s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = s[i];
    // A high surrogate followed by a low one joins into one code point: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98 80.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // a lone surrogate has no UTF-8 form
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(const std::string& s) {
  std::u16string out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = s[i];
    uint32_t c;
    size_t len;
    // The lead byte fixes the sequence length and its payload bits. A byte fitting no lead pattern
    // becomes U+FFFD, and decoding resumes at the next byte.
    if (b < 0x80) { c = b; len = 1; }
    else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; len = 2; }
    else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; len = 3; }
    else if ((b & 0xF8) == 0xF0) { c = b & 0x07; len = 4; }
    else { out += u'\uFFFD'; ++i; continue; }
    // A sequence cut off by the end of the input yields one U+FFFD and ends decoding.
    if (i + len > s.size()) { out += u'\uFFFD'; break; }
    bool bad = false;
    for (size_t k = 1; k < len; ++k) {
      unsigned char t = s[i + k];
      if ((t & 0xC0) != 0x80) { bad = true; break; }
      // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
      c = (c << 6) | (t & 0x3F);
    }
    // Only the lead byte is skipped, so the byte that broke the sequence is decoded again as a new
    // lead.
    if (bad) { out += u'\uFFFD'; ++i; continue; }
    i += len;
    if (c >= 0x10000) {
      c -= 0x10000;
      // Code points above 0xFFFF are split back into a surrogate pair, reversing the join in
      // Utf16ToUtf8.
      out += char16_t(0xD800 + (c >> 10));
      out += char16_t(0xDC00 + (c & 0x3FF));
    } else {
      out += char16_t(c);
    }
  }
  return out;
}

std::string AnsiToUtf8(const char* s, size_t n) {
  if (!n) return {};
  int wn = MultiByteToWideChar(CP_ACP, 0, s, int(n), nullptr, 0);
  // A failed conversion returns an empty string, the same as empty input.
  if (wn <= 0) return {};
  std::u16string w(size_t(wn), u'\0');
  MultiByteToWideChar(CP_ACP, 0, s, int(n), w.data(), wn);
  return Utf16ToUtf8(w.data(), w.size());
}

std::string Utf8ToAnsi(const std::string& s) {
  std::u16string w = Utf8ToUtf16(s);
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_ACP, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, w.data(), int(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string AnsiBytesToUtf16Bytes(const BYTE* data, size_t size) {
  if (!size) return {};
  const char* s = reinterpret_cast<const char*>(data);
  int wn = MultiByteToWideChar(CP_ACP, 0, s, int(size), nullptr, 0);
  if (wn <= 0) return {};
  std::u16string w(size_t(wn), u'\0');
  MultiByteToWideChar(CP_ACP, 0, s, int(size), w.data(), wn);
  // Each UTF-16 unit becomes its two in-memory bytes. Because the length is passed explicitly, a
  // terminator in the input comes out as a 16-bit zero.
  return std::string(reinterpret_cast<const char*>(w.data()), w.size() * 2);
}

std::string Utf16BytesToAnsiBytes(const std::string& data) {
  // An odd trailing byte is dropped. The bytes are copied into a char16_t buffer rather than
  // reinterpreted in place.
  size_t wn = data.size() / 2;
  if (!wn) return {};
  std::u16string w(wn, u'\0');
  std::memcpy(w.data(), data.data(), wn * 2);
  int n = WideCharToMultiByte(CP_ACP, 0, w.data(), int(wn), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, w.data(), int(wn), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace plat::reg
