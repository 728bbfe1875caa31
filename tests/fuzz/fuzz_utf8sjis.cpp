// Any byte string through the one-pass conversion and through the long way (the module's own
// decoding, then the system conversion): both must give the same bytes whenever the text fits,
// and the request path's buffer (the text's length plus two) must always hold it. The first
// byte picks a smaller buffer as well, to walk the cut.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "utf8sjis.h"
#include "windows.h"

namespace {

// The long way: decode, then convert the units up to the first zero unit.
std::string Reference(const std::string& text) {
  std::vector<WCHAR> units(text.size() + 1, 0);
  int count = UTF8Decode(text.c_str(), units.data());
  units[count] = 0;
  std::vector<char> out(text.size() * 2 + 16, 0);
  int n = WideCharToMultiByte(CP_ACP, 0, units.data(), -1, out.data(), (int)out.size(), nullptr, nullptr);
  if (n <= 0) abort();  // the system conversion always has room here
  return std::string(out.data());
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
  const std::string expected = Reference(text);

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
