// Any text through both Base64 decoders into a buffer of exactly the size the text can fill:
// no write past it, a length within it, and the decoded bytes survive encoding and decoding
// again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base64.h"

namespace {

void Check(void (*decode)(const char*, void*, size_t*), void (*encode)(const void*, size_t, char*),
           const std::string& text) {
  const size_t room = (text.size() + 3) / 4 * 3;
  std::vector<unsigned char> out(room == 0 ? 1 : room);
  size_t len = SIZE_MAX;
  decode(text.c_str(), out.data(), &len);
  if (len > room) abort();

  std::vector<char> again(Base64BufferSize(len));
  encode(out.data(), len, again.data());
  std::vector<unsigned char> back((strlen(again.data()) + 3) / 4 * 3 + 1);
  size_t len2 = SIZE_MAX;
  decode(again.data(), back.data(), &len2);
  if (len2 != len || memcmp(back.data(), out.data(), len) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = std::string(text.c_str());  // the decoders read up to the terminator
  Check(Base64Decode, Base64Encode, text);
  Check(Base64DecodeMod, Base64EncodeMod, text);
  return 0;
}
