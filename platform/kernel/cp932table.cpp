// Code page 932 as Windows maps it, built once from glibc's CP932 converter plus the few
// codes where glibc and Windows part ways.
//
// glibc's CP932 already follows Windows for the double-byte codes (the NEC and IBM extensions
// and the user-defined area included) but leaves five single bytes undefined that Windows
// maps: 0x80 to U+0080 and 0xA0, 0xFD, 0xFE, 0xFF to U+F8F0-U+F8F3. The codes whose
// mapping differs between the Shift-JIS variants are pinned here too, so the table stays
// Windows' whatever the C library's version.
#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "codepages.h"

namespace plat {

namespace {

struct Fixed {
  uint16_t code;
  char16_t unit;
};

constexpr Fixed kWindowsMappings[] = {
    {0x5C, 0x005C},   {0x7E, 0x007E},   {0x80, 0x0080},   {0xA0, 0xF8F0},   {0xFD, 0xF8F1},
    {0xFE, 0xF8F2},   {0xFF, 0xF8F3},   {0x815F, 0xFF3C}, {0x8160, 0xFF5E}, {0x8161, 0x2225},
    {0x817C, 0xFF0D}, {0x8191, 0xFFE0}, {0x8192, 0xFFE1}, {0x81CA, 0xFFE2},
};

// One code through iconv; kNoChar when it does not convert to exactly one UTF-16 unit.
char16_t ConvertOne(iconv_t cd, const unsigned char* bytes, size_t n) {
  char in[2] = {static_cast<char>(bytes[0]), n > 1 ? static_cast<char>(bytes[1]) : '\0'};
  char out[8];
  char* ip = in;
  char* op = out;
  size_t il = n;
  size_t ol = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return Cp932Tables::kNoChar;
  if (op - out != 2) return Cp932Tables::kNoChar;
  return static_cast<char16_t>(static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8);
}

// Where several codes give one character, Windows encodes it with the first of: the JIS X 0208
// rows, the NEC row 13 (0x87), the IBM extensions (0xFA-0xFC), the NEC-selected IBM extensions
// (0xED-0xEE); the user-defined area (0xF0-0xF9) has characters of its own.
int LeadRank(unsigned lead) {
  if (lead == 0x87) return 1;
  if (lead >= 0xFA) return 2;
  if (lead == 0xED || lead == 0xEE) return 3;
  if (lead >= 0xF0 && lead <= 0xF9) return 4;
  return 0;
}

std::unique_ptr<Cp932Tables> Build() {
  auto t = std::make_unique<Cp932Tables>();
  for (auto& u : t->single) u = Cp932Tables::kNoChar;
  for (auto& u : t->dbcs) u = Cp932Tables::kNoChar;
  for (auto& c : t->encode) c = Cp932Tables::kNoCode;

  iconv_t cd = iconv_open("UTF-16LE", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // Without glibc's converter modules only the fixed parts below are known.
    std::fprintf(stderr, "platform: iconv has no CP932; Japanese text will not convert\n");
  }
  for (unsigned b = 0; b < 0x100; ++b) {
    if (IsCp932LeadByte(static_cast<unsigned char>(b))) continue;
    unsigned char byte = static_cast<unsigned char>(b);
    if (b < 0x80) {
      t->single[b] = static_cast<char16_t>(b);
    } else if (b >= 0xA1 && b <= 0xDF) {
      t->single[b] = static_cast<char16_t>(0xFF61 + (b - 0xA1));  // half-width katakana
    } else if (cd != reinterpret_cast<iconv_t>(-1)) {
      t->single[b] = ConvertOne(cd, &byte, 1);
    }
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) {
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
      if (!IsCp932LeadByte(static_cast<unsigned char>(lead))) continue;
      for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
        if (trail == 0x7F) continue;
        unsigned char pair[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
        t->dbcs[lead << 8 | trail] = ConvertOne(cd, pair, 2);
      }
    }
    iconv_close(cd);
  }
  // The user-defined area: 0xF040-0xF9FC onto U+E000-U+E757, 188 codes per lead byte.
  for (unsigned lead = 0xF0; lead <= 0xF9; ++lead) {
    unsigned index = (lead - 0xF0) * 188;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      t->dbcs[lead << 8 | trail] = static_cast<char16_t>(0xE000 + index++);
    }
  }
  for (const Fixed& f : kWindowsMappings) {
    if (f.code < 0x100) {
      t->single[f.code] = f.unit;
    } else {
      t->dbcs[f.code] = f.unit;
    }
  }

  // The reverse table: single bytes first, then the double-byte codes by rank.
  for (unsigned b = 0; b < 0x100; ++b) {
    char16_t u = t->single[b];
    if (u != Cp932Tables::kNoChar && t->encode[u] == Cp932Tables::kNoCode) t->encode[u] = static_cast<uint16_t>(b);
  }
  for (int rank = 0; rank <= 4; ++rank) {
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
      if (!IsCp932LeadByte(static_cast<unsigned char>(lead)) || LeadRank(lead) != rank) continue;
      for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
        unsigned code = lead << 8 | trail;
        char16_t u = t->dbcs[code];
        if (u != Cp932Tables::kNoChar && t->encode[u] == Cp932Tables::kNoCode) t->encode[u] = static_cast<uint16_t>(code);
      }
    }
  }
  return t;
}

}  // namespace

const Cp932Tables& Cp932() {
  static const std::unique_ptr<Cp932Tables> tables = Build();  // thread-safe one-time build
  return *tables;
}

}  // namespace plat
