#include "base64text.h"

#include <array>
#include <cstdint>

namespace reportengine {
namespace {

constexpr uint8_t kBad = 0xFF;
constexpr uint8_t kSkip = 0xFE;
constexpr uint8_t kPad = 0xFD;

constexpr std::array<uint8_t, 128> MakeTable() {
  std::array<uint8_t, 128> t{};
  for (auto& v : t) v = kBad;
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<uint8_t>(i);
  t[' '] = t['\t'] = t['\r'] = t['\n'] = kSkip;
  t['='] = kPad;
  return t;
}
constexpr std::array<uint8_t, 128> kTable = MakeTable();

inline uint8_t Class(char16_t c) { return c < 128 ? kTable[c] : kBad; }

}  // namespace

bool DecodeBase64(const char16_t* text, size_t count, std::vector<unsigned char>& out) {
  out.clear();
  out.resize(count / 4 * 3 + 3);
  unsigned char* dst = out.data();
  uint32_t acc = 0;
  int have = 0;  // characters gathered in `acc`
  int pads = 0;
  size_t i = 0;
  bool ok = true;
  while (i < count) {
    // Whole groups of four alphabet characters go the quick way; a break, padding or the end
    // falls to the careful step below, which hands back once its group is complete.
    if (have == 0 && pads == 0) {
      while (i + 4 <= count) {
        uint8_t a = Class(text[i]), b = Class(text[i + 1]), c = Class(text[i + 2]),
                d = Class(text[i + 3]);
        if ((a | b | c | d) & 0xC0) break;
        uint32_t v = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | d;
        dst[0] = static_cast<unsigned char>(v >> 16);
        dst[1] = static_cast<unsigned char>(v >> 8);
        dst[2] = static_cast<unsigned char>(v);
        dst += 3;
        i += 4;
      }
      if (i == count) break;
    }
    uint8_t k = Class(text[i++]);
    if (k == kSkip) continue;
    if (k == kBad || (k != kPad && pads)) {  // not Base64, or a character after padding
      ok = false;
      break;
    }
    if (k == kPad) {
      ++pads;
      continue;
    }
    acc = (acc << 6) | k;
    if (++have == 4) {
      dst[0] = static_cast<unsigned char>(acc >> 16);
      dst[1] = static_cast<unsigned char>(acc >> 8);
      dst[2] = static_cast<unsigned char>(acc);
      dst += 3;
      acc = 0;
      have = 0;
    }
  }
  ok = ok && have != 1 && (pads == 0 || (have >= 2 && have + pads == 4));
  if (!ok) {
    out.clear();
    return false;
  }
  if (have == 2) {
    *dst++ = static_cast<unsigned char>(acc >> 4);
  } else if (have == 3) {
    *dst++ = static_cast<unsigned char>(acc >> 10);
    *dst++ = static_cast<unsigned char>(acc >> 2);
  }
  out.resize(static_cast<size_t>(dst - out.data()));
  return true;
}

}  // namespace reportengine
