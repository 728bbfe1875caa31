// Valid Base64 through Base64Decode and OpenSSL's EVP_DecodeBlock: the same bytes and, once
// OpenSSL's count of the bytes the padding stands for is taken off, the same length, both equal
// to the input that was encoded. Input of every length meets every form of the last group.
#include <openssl/evp.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> text(Base64BufferSize(size));
  Base64Encode(data, size, text.data());
  const size_t len = strlen(text.data());
  if (len % 4 != 0) abort();

  std::vector<unsigned char> ours(len / 4 * 3 + 1), ref(len / 4 * 3 + 1);
  size_t got = SIZE_MAX;
  Base64Decode(text.data(), ours.data(), &got);
  const int n = EVP_DecodeBlock(ref.data(), reinterpret_cast<const unsigned char*>(text.data()), (int)len);
  if (n < 0) abort();
  const size_t pads = len >= 2 ? (text[len - 1] == '=') + (text[len - 2] == '=') : 0;
  if (got != size || got != (size_t)n - pads) abort();
  if (memcmp(ours.data(), data, size) != 0 || memcmp(ref.data(), data, size) != 0) abort();
  return 0;
}
