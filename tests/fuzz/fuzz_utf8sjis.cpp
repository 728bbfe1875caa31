// Any byte string through the conversion, against the system's reading of UTF-8 (iconv) and
// the system conversion to the code page, and through the one-pass and the long way alike.
//
// What agreeing means for text that is not UTF-8: every byte iconv refuses (it starts no
// well-formed sequence, or one cut short) is one U+FFFD, hence one "?", and reading resumes at
// the very next byte; and no byte a bad one precedes is lost, so the reply's quotes, commas and
// colons all survive (a Shift-JIS trail byte is never one of them).
// The request path's buffer (the text's length plus two) must always hold the text; the first
// byte picks a smaller buffer as well, to walk the cut.
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "utf8sjis.h"
#include "windows.h"

namespace {

// The text's UTF-16 units as iconv reads the UTF-8, a refused byte as U+FFFD.
std::vector<WCHAR> IconvUnits(const std::string& text) {
  static iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) abort();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::vector<WCHAR> units;
  char* in = const_cast<char*>(text.data());
  size_t left = text.size();
  while (left > 0) {
    char buf[256];
    char* out = buf;
    size_t room = sizeof buf;
    size_t r = iconv(cd, &in, &left, &out, &room);
    for (char* p = buf; p + 1 < out; p += 2)
      units.push_back(static_cast<WCHAR>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      units.push_back(0xFFFD);  // EILSEQ, or EINVAL for a sequence the end cuts short
      ++in;
      --left;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return units;
}

std::string ToAnsi(std::vector<WCHAR> units) {
  units.push_back(0);
  std::vector<char> out(units.size() * 2 + 16, 0);
  int n = WideCharToMultiByte(CP_ACP, 0, units.data(), -1, out.data(), (int)out.size(), nullptr, nullptr);
  if (n <= 0) abort();  // the system conversion always has room here
  return std::string(out.data());
}

size_t Count(const std::string& text, char c) {
  size_t n = 0;
  for (char x : text) n += x == c;
  return n;
}

// Converts into `size` bytes behind and before a guard; checks the guard, the terminator and
// the cleared rest. Returns the text written.
std::string Fast(const std::string& text, size_t size, int* result) {
  std::vector<char> buf(size + 2, '\x5a');
  char* out = buf.data() + 1;
  *result = UTF8toSJIS(text.c_str(), out, size);
  if (buf[0] != '\x5a' || buf[size + 1] != '\x5a') abort();
  if (*result < 0 || (size_t)*result >= size) abort();
  if (strlen(out) != (size_t)*result) abort();
  for (size_t i = (size_t)*result; i < size; ++i)
    if (out[i] != 0) abort();
  return std::string(out, (size_t)*result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  text = std::string(text.c_str());  // the converters read up to the terminator

  // The module's decoding is iconv's, unit for unit.
  const std::vector<WCHAR> units = IconvUnits(text);
  std::vector<WCHAR> decoded(text.size() + 1, 0);
  decoded.resize((size_t)UTF8Decode(text.c_str(), decoded.data()));
  if (decoded != units) abort();

  const std::string expected = ToAnsi(units);
  for (char c : {'"', ',', ':'})
    if (Count(expected, c) != Count(text, c)) abort();

  int result = 0;
  if (Fast(text, text.size() + 2, &result) != expected) abort();

  // A smaller buffer: the whole text when it fits, else a cut or nothing.
  size_t small = 1 + data[0] % (text.size() + 2);
  std::string got = Fast(text, small, &result);
  if (expected.size() < small) {
    if (got != expected) abort();
  } else if (expected.compare(0, got.size(), got) != 0) {
    abort();
  }
  return 0;
}
