// Escaped wide text and EUC-JP.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "euctosjis.h"
#include "memtrack.h"
#include "wideesc.h"

namespace {

std::string Escape(const std::u16string& text) {
  char out[256] = {0};
  WCHAR* work = nullptr;
  size_t cap = 0;
  EXPECT_EQ(WideToAnsiEsc(text.c_str(), out, &work, &cap), 0);
  MemFree(work, "test");
  return out;
}

std::u16string Unescape(const std::string& text) {
  WCHAR out[256];
  char* work = nullptr;
  size_t cap = 0;
  EXPECT_EQ(AnsiEscToWide(text.c_str(), out, &work, &cap), 0);
  MemFree(work, "test");
  return out;
}

TEST(WideEsc, RepresentableTextStaysPlain) {
  std::string s = Escape(u"abc\u3042\u30BD");
  EXPECT_EQ(s, "abc\x82\xA0\x83\x5C");
  EXPECT_EQ(s.find('\xFD'), std::string::npos);
  EXPECT_EQ(Unescape(s), u"abc\u3042\u30BD");
}

TEST(WideEsc, RunsOfOtherCharactersRoundTrip) {
  const std::u16string cases[] = {
      u"a\u2603b",                // one between two representable
      u"\u2603\u2604\u3042",      // a run at the start
      u"x\U0001F600",             // a surrogate pair at the end
      u"\u00E9t\u00E9 \u4E02z",   // several runs
  };
  for (const auto& c : cases) {
    std::string s = Escape(c);
    EXPECT_EQ(Unescape(s), c);
  }
  std::string one = Escape(u"a\u2603b");
  EXPECT_EQ(one.front(), 'a');
  EXPECT_EQ(one.back(), 'b');
  EXPECT_EQ(std::count(one.begin(), one.end(), '\xFD'), 1);
  EXPECT_EQ(std::count(one.begin(), one.end(), '\xFE'), 1);
  // U+2603 is 03 26 in little-endian bytes: "AyY=" in the variant alphabet.
  EXPECT_EQ(one, "a\xFD" "AyY=\xFE" "b");
}

TEST(WideEsc, AnEscapeLeftOpenAddsNothingAndNullOutputIsRefused) {
  EXPECT_EQ(Unescape("ab\xFD" "AyY="), u"ab");
  char* work = nullptr;
  size_t cap = 0;
  EXPECT_EQ(AnsiEscToWide("x", nullptr, &work, &cap), -2);
  MemFree(work, "test");
}

TEST(WideEsc, TheWorkBufferIsReusedWhenLargeEnough) {
  char out[64];
  WCHAR* work = nullptr;
  size_t cap = 0;
  WideToAnsiEsc(u"abcdef", out, &work, &cap);
  WCHAR* first = work;
  EXPECT_GE(cap, 7u);
  WideToAnsiEsc(u"ab", out, &work, &cap);
  EXPECT_EQ(work, first);
  MemFree(work, "test");
}

TEST(EucToSjis, ConvertsKanjiKanaAndAscii) {
  char out[32];
  // あ (A4A2), 亜 (B0A1), half-width ｱ (8E B1), ASCII.
  const char euc[] = "\xA4\xA2\xB0\xA1\x8E\xB1z";
  int n = EucToSjis(euc, static_cast<int>(strlen(euc)), out);
  EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "\x82\xA0\x88\x9F\xB1z");
  // A second byte outside the JIS range gives two zero bytes.
  n = EucToSjis("\xB0\x21", 2, out);
  EXPECT_EQ(std::string(out, static_cast<size_t>(n)), std::string("\0\0", 2));
  // A pair cut by the end of the input takes nothing from behind it.
  const char cut[] = "a\xB0\xA1";
  n = EucToSjis(cut, 2, out);
  EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "a");
  EXPECT_EQ(out[n], 0);
}

}  // namespace
