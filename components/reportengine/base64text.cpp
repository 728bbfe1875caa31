#include "base64text.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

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

// The quick path's tables: each character's six bits already in their place within the three
// output bytes (as a little-endian word), and bit 24 set for anything outside the alphabet, so
// that a group of four costs four lookups, three ORs and one test.
static_assert(std::endian::native == std::endian::little, "the quick path reads little-endian");
constexpr uint32_t kNotAlphabet = 0x01000000;
struct GroupTables {
  uint32_t t[4][256];
};
constexpr GroupTables MakeGroupTables() {
  GroupTables g{};
  for (int ch = 0; ch < 256; ++ch) {
    uint8_t k = ch < 128 ? kTable[ch] : kBad;
    if (k >= 64) {
      for (auto& t : g.t) t[ch] = kNotAlphabet;
      continue;
    }
    g.t[0][ch] = uint32_t(k) << 2;
    g.t[1][ch] = uint32_t(k >> 4) | (uint32_t(k & 0xF) << 12);
    g.t[2][ch] = (uint32_t(k >> 2) << 8) | (uint32_t(k & 0x3) << 22);
    g.t[3][ch] = uint32_t(k) << 16;
  }
  return g;
}
constexpr GroupTables kGroup = MakeGroupTables();


// Both forms of the text go through one walk: `Unit` is a UTF-16 unit or an 8-bit character.
template <class Unit>
bool Decode(const Unit* text, size_t count, ByteBuffer& out) {
  out.clear();
  // Sized from the text's length once, and not cleared: every byte kept is written.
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
        uint32_t v;
        if constexpr (sizeof(Unit) == 2) {
          uint64_t units;  // four UTF-16 units; any with a high byte is no Base64 character
          std::memcpy(&units, text + i, 8);
          if (units & 0xFF00FF00FF00FF00ull) break;
          v = kGroup.t[0][units & 0xFF] | kGroup.t[1][(units >> 16) & 0xFF] |
              kGroup.t[2][(units >> 32) & 0xFF] | kGroup.t[3][(units >> 48) & 0xFF];
        } else {
          uint32_t units;  // four characters; the tables mark every byte above 127
          std::memcpy(&units, text + i, 4);
          v = kGroup.t[0][units & 0xFF] | kGroup.t[1][(units >> 8) & 0xFF] |
              kGroup.t[2][(units >> 16) & 0xFF] | kGroup.t[3][units >> 24];
        }
        if (v & kNotAlphabet) break;
        std::memcpy(dst, &v, 4);  // three bytes out, stored as four: the buffer has room
        dst += 3;
        i += 4;
      }
      if (i == count) break;
    }
    uint8_t k = Class(static_cast<char16_t>(static_cast<std::make_unsigned_t<Unit>>(text[i++])));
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

}  // namespace

bool DecodeBase64(const char16_t* text, size_t count, ByteBuffer& out) { return Decode(text, count, out); }
bool DecodeBase64(const char* text, size_t count, ByteBuffer& out) { return Decode(text, count, out); }

}  // namespace reportengine
