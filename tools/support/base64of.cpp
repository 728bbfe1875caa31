/*
 * Base64-encodes bytes with OpenSSL's EVP_EncodeBlock, then optionally breaks the text into lines
 * that each end in CR LF.
 */
#include "base64of.h"

#include <openssl/evp.h>

#include <vector>

namespace vstest {

std::string Base64Of(const std::string& bytes, size_t line) {
  // Four characters for each started group of three bytes, plus the terminator that
  // EVP_EncodeBlock writes: 4 bytes give 2 groups, so 9.
  std::vector<unsigned char> buf(4 * ((bytes.size() + 2) / 3) + 1);
  int n = EVP_EncodeBlock(buf.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  std::string text(reinterpret_cast<const char*>(buf.data()), static_cast<size_t>(n));
  if (line == 0) return text;
  std::string broken;
  // The last line may be shorter than `line`, and it too ends with CR LF.
  for (size_t i = 0; i < text.size(); i += line) broken += text.substr(i, line) + "\r\n";
  return broken;
}

}  // namespace vstest
