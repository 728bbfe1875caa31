// Base64 in both alphabets against coreutils, the decoder's rules, and escaped wide text.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base64.h"
#include "testsupport.h"

namespace {

// Encodes into a buffer of Base64BufferSize bytes plus one guard byte, all filled with 'x', so the
// checks below can see exactly which bytes the encoder wrote.
std::string Encode(const std::string& data, bool mod) {
  std::vector<char> buf(Base64BufferSize(data.size()) + 1, 'x');
  if (mod) {
    Base64EncodeMod(data.data(), data.size(), buf.data());
  } else {
    Base64Encode(data.data(), data.size(), buf.data());
  }
  std::string text(buf.data());
  // Everything behind the text up to twice the length plus 17 is cleared, nothing beyond.
  for (size_t i = text.size(); i < buf.size() - 1; ++i) EXPECT_EQ(buf[i], 0) << "at " << i;
  EXPECT_EQ(buf.back(), 'x');
  if (!mod) {
    // The exact-size form: the same text, its terminator, and not a byte more.
    std::vector<char> exact(Base64TextSize(data.size()) + 1, 'x');
    Base64EncodeText(data.data(), data.size(), exact.data());
    EXPECT_EQ(std::string(exact.data()), text);
    // Base64TextSize counts the text and its terminator, and the vector adds the guard byte: for
    // "abc", the text "YWJj" has 4 bytes, Base64TextSize(3) is 5, and the vector holds 6.
    EXPECT_EQ(exact.size(), text.size() + 2);
    EXPECT_EQ(exact.back(), 'x');
  }
  return text;
}

// Writes the data to a temporary file and reads back what coreutils base64 prints for it; -w0
// keeps the whole text on one line, so it can be compared with Encode directly.
std::string CoreutilsBase64(const vstest::TempDir& dir, const std::string& data) {
  std::string in = dir.file("in.bin");
  vstest::WriteFile(in, data);
  std::string cmd = "base64 -w0 < '" + in + "'";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// "\xFB\xFF" splits into the 6-bit values 62, 63 and 60 (the last padded with zero bits), giving
// "+/8=". The variant alphabet writes 63 as '-'.
TEST(Base64, KnownTexts) {
  struct Case {
    std::string data, standard, variant;
  } cases[] = {
      {"abc", "YWJj", "YWJj"},
      {"ab", "YWI=", "YWI="},
      {"a", "YQ==", "YQ=="},
      {"", "", ""},
      {"\xFB\xFF", "+/8=", "+-8="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Encode(c.data, false), c.standard);
    EXPECT_EQ(Encode(c.data, true), c.variant);
  }
  EXPECT_EQ(Base64EncodeChar(63), '/');
  EXPECT_EQ(Base64EncodeCharMod(63), '-');
  // Any value from 64 upward encodes as the pad character.
  EXPECT_EQ(Base64EncodeChar(64), '=');
  EXPECT_EQ(Base64EncodeChar(255), '=');
}

TEST(Base64, MatchesCoreutilsOnRandomDataOfManyLengths) {
  vstest::TempDir dir;
  std::mt19937 rng(1234);
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 100; ++n) lengths.push_back(n);
  for (size_t n : {255u, 256u, 257u, 1000u, 4095u, 65536u, 65537u, 1048577u}) lengths.push_back(n);
  for (size_t n : lengths) {
    std::string data(n, '\0');
    for (auto& c : data) c = static_cast<char>(rng());
    std::string ref = CoreutilsBase64(dir, data);
    ASSERT_EQ(Encode(data, false), ref) << "length " << n;
    // The variant alphabet differs from the standard one only in value 63, so its expected text is
    // the coreutils text with each '/' turned into '-'.
    std::string variant = ref;
    for (auto& c : variant) {
      if (c == '/') c = '-';
    }
    ASSERT_EQ(Encode(data, true), variant) << "length " << n;
  }
}

TEST(Base64, DecodeRoundTripsInBothAlphabets) {
  std::mt19937 rng(99);
  for (size_t n = 0; n < 200; n += 7) {
    std::string data(n, '\0');
    for (auto& c : data) c = static_cast<char>(rng());
    for (bool mod : {false, true}) {
      std::string text = Encode(data, mod);
      // Each 4 characters decode to 3 bytes, plus 3 spare bytes because a whole group is written
      // even when it is padded. len starts at 12345 so the test sees that the decoder sets it.
      std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
      size_t len = 12345;
      if (mod) {
        Base64DecodeMod(text.c_str(), out.data(), &len);
      } else {
        Base64Decode(text.c_str(), out.data(), &len);
      }
      ASSERT_EQ(len, n);
      EXPECT_EQ(std::string(out.begin(), out.begin() + len), data);
    }
  }
}

TEST(Base64, DecodeRules) {
  unsigned char out[16];
  size_t len = 99;
  Base64Decode("YWI=", out, &len);
  EXPECT_EQ(len, 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 2), "ab");
  EXPECT_EQ(out[2], 0);  // the third byte is written too, from the zero values
  Base64Decode("YQ==", out, &len);
  EXPECT_EQ(len, 1u);
  Base64Decode("YWJj", out, &len);
  EXPECT_EQ(len, 3u);
  // A null text decodes to length 0.
  Base64Decode(nullptr, out, &len);
  EXPECT_EQ(len, 0u);
  // A foreign byte (blank, or '/' in the variant) is decoded as the value 0.
  Base64Decode("Y Jj", out, &len);
  EXPECT_EQ(len, 3u);
  EXPECT_EQ(out[0], 0x60);
  Base64DecodeMod("//8=", out, &len);
  EXPECT_EQ(len, 2u);
  EXPECT_EQ(out[0], 0);
  Base64DecodeMod("+-8=", out, &len);
  EXPECT_EQ(out[0], 0xFB);
  // pad starts at 5 to show that every call sets it, to 1 for '=' and to 0 otherwise.
  int pad = 5;
  EXPECT_EQ(Base64DecodeChar('=', &pad), 0);
  EXPECT_EQ(pad, 1);
  EXPECT_EQ(Base64DecodeChar('!', &pad), 0);
  EXPECT_EQ(pad, 0);
}

TEST(Base64, DecodeStopsAtTheTerminatorOfAShortGroup) {
  // Bytes behind the terminator must not be read as part of the last group.
  const char text[] = {'Y', 'W', 0, 'J', 'j', 0};
  unsigned char out[8] = {0};
  size_t len = 0;
  // Y=24 and W=22 give 'a' (96|1) and (22&15)<<4 = 0x60. The terminator ends the group, so 'J' and
  // 'j' are never read, yet the group still counts as 3 bytes.
  Base64Decode(text, out, &len);
  EXPECT_EQ(len, 3u);
  EXPECT_EQ(out[0], 'a');
  EXPECT_EQ(out[1], 0x60);
  EXPECT_EQ(out[2], 0);
}

TEST(Base64, BufferSizeRefusesWhatWouldWrap) {
  // The size is 2n+17: 0 gives 17 and 100 gives 217. SIZE_MAX/2 would wrap, so the answer is 0.
  EXPECT_EQ(Base64BufferSize(0), 17u);
  EXPECT_EQ(Base64BufferSize(100), 217u);
  EXPECT_EQ(Base64BufferSize(SIZE_MAX / 2), 0u);
  // The size is 4 characters per started 3-byte group, plus the terminator: 1 and 3 give 5, and 4
  // gives 9.
  EXPECT_EQ(Base64TextSize(0), 1u);
  EXPECT_EQ(Base64TextSize(1), 5u);
  EXPECT_EQ(Base64TextSize(3), 5u);
  EXPECT_EQ(Base64TextSize(4), 9u);
  EXPECT_EQ(Base64TextSize(SIZE_MAX), 0u);
  char guard[4] = {'x', 'x', 'x', 'x'};
  Base64Encode("abc", SIZE_MAX / 2, guard);  // refused: nothing written
  EXPECT_EQ(guard[0], 'x');
}

}  // namespace
