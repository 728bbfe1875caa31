// UTF-8 and Shift-JIS conversion: the module's decoder, its use of the system conversion, the
// pairs where the code page 932 table differs from the JIS one, and cut input.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "memtrack.h"
#include "utf8sjis.h"
#include "wideesc.h"
#include "windows.h"

namespace {

std::string ToSjis(const std::string& utf8, size_t size = 0) {
  if (size == 0) size = utf8.size() + 1;
  std::vector<char> out(size, 'x');
  int n = UTF8toSJIS(utf8.c_str(), out.data(), size);
  EXPECT_EQ(static_cast<size_t>(n), strlen(out.data()));
  return std::string(out.data(), static_cast<size_t>(n));
}

std::string ToUtf8(const std::string& sjis) {
  std::vector<char> out(sjis.size() * 3 + 1, 0);
  int len = -1;
  EXPECT_EQ(SJIStoUTF8(sjis.c_str(), out.data(), &len), 1);
  return std::string(out.data(), static_cast<size_t>(len));
}

std::string Utf8Of(uint32_t u) {
  std::string s;
  if (u < 0x80) {
    s += static_cast<char>(u);
  } else if (u < 0x800) {
    s += static_cast<char>(0xC0 | (u >> 6));
    s += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (u >> 12));
    s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (u & 0x3F));
  }
  return s;
}

TEST(Utf8Sjis, EdgeCases) {
  std::vector<char> out(8, 'x');
  EXPECT_EQ(UTF8toSJIS("", out.data(), out.size()), 0);
  EXPECT_EQ(std::string(out.begin(), out.end()), std::string(8, '\0'));

  EXPECT_EQ(UTF8toSJIS("abc", out.data(), 4), 3);
  EXPECT_STREQ(out.data(), "abc");

  std::fill(out.begin(), out.end(), 'x');
  EXPECT_EQ(UTF8toSJIS("\xE3\x81\x82", out.data(), 4), 2);
  EXPECT_EQ(std::string(out.data(), 4), std::string("\x82\xA0\0\0", 4));

  WCHAR units[4] = {0};
  EXPECT_EQ(UTF8Decode("\xC3\xA9", units), 1);
  EXPECT_EQ(units[0], 0x00E9);

  char utf8[8] = {0};
  int len = 0;
  SJIStoUTF8("\x82\xA0", utf8, &len);
  EXPECT_EQ(len, 3);
  EXPECT_EQ(std::string(utf8, 3), "\xE3\x81\x82");
  SJIStoUTF8("\x82\xA0", nullptr, &len);
  EXPECT_EQ(len, 4);
}

TEST(Utf8Sjis, EachBadByteIsOneReplacementAndTheNextByteIsReadAfresh) {
  // What follows a bad byte (a quote, a brace, a good character) always comes through.
  struct Case {
    const char* utf8;
    const char* sjis;
  } cases[] = {
      {"\x80" "A", "?A"},                                  // stray continuation byte
      {"\xB1\"}", "?\"}"},                                // a Shift-JIS half-width katakana
      {"\xE3\"", "?\""},                                  // lead byte, then no continuation
      {"\xE3\x81\"}", "??\"}"},                           // three-byte sequence cut short
      {"\xC0\xA2", "??"},                                  // an overlong quote makes no quote
      {"\xED\xA0\x80" "\xE3\x81\x82", "???\x82\xA0"},     // encoded surrogate
      {"\xF4\x90\x80\x80", "????"},                         // past U+10FFFF
      {"\xFE\xFF" "a", "??a"},
      {"\xF0\x9F\x98\x80}", "?}"},                         // well-formed, not in the code page
      {"\xE3\x81\x82\xB1\xE3\x81\x82", "\x82\xA0?\x82\xA0"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToSjis(c.utf8), c.sjis) << c.sjis;

  WCHAR units[8];
  EXPECT_EQ(UTF8Decode("\x80" "A", units), 2);
  EXPECT_EQ(units[0], 0xFFFD);
  EXPECT_EQ(units[1], u'A');
  EXPECT_EQ(UTF8Decode("\xF0\x9F\x98\x80", units), 2);  // a surrogate pair
  EXPECT_EQ(units[0], 0xD83D);
  EXPECT_EQ(units[1], 0xDE00);
}

TEST(Utf8Sjis, CutSequencesNeverReadBehindTheTerminator) {
  // Each text ends inside a sequence; what follows the terminator would decode as more units.
  struct Case {
    std::vector<char> bytes;
    int units;
  } cases[] = {
      {{'\xC3', 0, '\xA9', '\xA9', 0}, 1},
      {{'a', '\xE3', 0, '\x81', '\x82', 0}, 2},
      {{'\xE3', '\x81', 0, '\x82', 'z', 0}, 2},
  };
  for (const auto& c : cases) {
    WCHAR units[8];
    EXPECT_EQ(UTF8Decode(c.bytes.data(), units), c.units);
    std::vector<char> out(16, 'x');
    UTF8toSJIS(c.bytes.data(), out.data(), out.size());
    EXPECT_EQ(std::string(out.data()).find('z'), std::string::npos);
  }
}

TEST(Utf8Sjis, EveryJisX0208CharacterRoundTrips) {
  // iconv's CP932 decides which codes are assigned; rows 1-8 and 16-84 of JIS X 0208.
  iconv_t cd = iconv_open("UTF-8", "CP932");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  int checked = 0;
  for (unsigned lead = 0x81; lead <= 0xEA; ++lead) {
    if (lead > 0x84 && lead < 0x88) continue;  // rows 9-15: the NEC special row lives at 0x87
    if (lead > 0x9F && lead < 0xE0) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      if (lead == 0x88 && trail < 0x9F) continue;  // row 16 starts at 889F
      if (lead == 0xEA && trail > 0xA4) continue;  // row 84 ends at EAA4
      char sjis[3] = {static_cast<char>(lead), static_cast<char>(trail), 0};
      char ref[8];
      char* ip = sjis;
      char* op = ref;
      size_t il = 2, ol = sizeof ref;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) continue;  // unassigned
      std::string utf8 = ToUtf8(sjis);
      ASSERT_FALSE(utf8.empty()) << std::hex << lead << trail;
      ASSERT_EQ(ToSjis(utf8), std::string(sjis, 2)) << std::hex << lead << trail;
      ++checked;
    }
  }
  iconv_close(cd);
  EXPECT_GE(checked, 6879);  // the characters of JIS X 0208
}

TEST(Utf8Sjis, WindowsPairsWhereTheTablesDiffer) {
  // Code page 932 maps these Shift-JIS codes to the full-width forms, not to the JIS ones.
  struct Pair {
    const char* sjis;
    uint32_t unicode;
  } pairs[] = {
      {"\x81\x60", 0xFF5E},  // wave dash: full-width tilde
      {"\x81\x5F", 0xFF3C},  // full-width reverse solidus
      {"\x81\x61", 0x2225},  // parallel to
      {"\x81\x7C", 0xFF0D},  // full-width hyphen-minus
      {"\x81\x91", 0xFFE0},  // cent
      {"\x81\x92", 0xFFE1},  // pound
      {"\x81\xCA", 0xFFE2},  // not
      {"\x7E", 0x007E},      // the tilde stays ASCII
      {"\x5C", 0x005C},      // and so does the backslash
  };
  for (const auto& p : pairs) {
    EXPECT_EQ(ToUtf8(p.sjis), Utf8Of(p.unicode)) << std::hex << p.unicode;
    EXPECT_EQ(ToSjis(Utf8Of(p.unicode) + "\xE3\x81\x82"), std::string(p.sjis) + "\x82\xA0")
        << std::hex << p.unicode;
  }
}

TEST(Utf8Sjis, EveryUnitConvertsAsTheSystemConversionDoes) {
  for (uint32_t u = 0x80; u <= 0xFFFF; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    WCHAR w[2] = {static_cast<WCHAR>(u), 0};
    char ref[8] = {0};
    int n = WideCharToMultiByte(CP_ACP, 0, w, -1, ref, sizeof ref, nullptr, nullptr);
    ASSERT_GT(n, 0);
    ASSERT_EQ(ToSjis(Utf8Of(u)), std::string(ref)) << std::hex << u;
  }
}

TEST(Utf8Sjis, UnmappableAndSurrogatesBecomeTheDefaultCharacter) {
  EXPECT_EQ(ToSjis("a\xE2\x98\x83" "b"), "a?b");                // U+2603
  // A character past U+FFFF is one default character, even where it just fills the buffer.
  EXPECT_EQ(ToSjis("\xF0\x9F\x98\x80" "ab", 4), "?ab");
}

// The form that loses nothing: what the code page holds converts as UTF8toSJIS converts it, and
// each run of what it cannot hold stays as escaped wide text, exactly as WideToAnsiEsc writes
// it; its "?" form is UTF8toSJIS's output.
TEST(Utf8Sjis, TheEscapedFormKeepsWhatTheCodePageCannotHold) {
  const struct {
    const char* utf8;
    std::u16string wide;  // what the text says (a bad byte: U+FFFD)
    bool exact;
  } cases[] = {
      {"X\xF0\x9F\x98\x80", u"X\U0001F600", false},
      {"/rsi/\xC2\xA5.rsi", u"/rsi/\u00A5.rsi", false},        // yen sign
      {"/rsi/\xE3\x80\x9C.rsi", u"/rsi/\u301C.rsi", false},    // wave dash
      {"a\xF0\x9F\x98\x80\xF0\x9F\x99\x82\xE2\x98\x83" "b\xFF", u"a\U0001F600\U0001F642\u2603b\uFFFD", false},
      {"\xE6\xBC\xA2\xE5\xAD\x97 \xEF\xBD\xB1\xEF\xBD\xB2 \xEF\xBD\x9E", u"\u6F22\u5B57 \uFF71\uFF72 \uFF5E", true},
      {"plain ?", u"plain ?", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    const long need = UTF8toSJISEsc(c.utf8, nullptr, 0);
    std::vector<char> out(static_cast<size_t>(need), 'x');
    ASSERT_EQ(UTF8toSJISEsc(c.utf8, out.data(), out.size()), need - 1);
    const std::string esc(out.data());
    EXPECT_EQ(esc.size(), static_cast<size_t>(need - 1));
    EXPECT_EQ(AnsiEscIsPlain(esc.c_str()), c.exact ? 1 : 0);

    char expected[256] = {0};
    WCHAR* work = nullptr;
    size_t cap = 0;
    ASSERT_EQ(WideToAnsiEsc(reinterpret_cast<const WCHAR*>(c.wide.c_str()), expected, &work, &cap), 0);
    MemFree(work, "test");
    EXPECT_EQ(esc, expected);

    std::string shown = esc;
    int replaced = AnsiEscToDefault(shown.data());
    shown.resize(strlen(shown.c_str()));
    const std::string plain = ToSjis(c.utf8);
    EXPECT_EQ(shown, plain);
    EXPECT_EQ(replaced, static_cast<int>(std::count(plain.begin(), plain.end(), '?') -
                                         std::count(esc.begin(), esc.end(), '?')));
    if (c.exact) {
      EXPECT_EQ(esc, plain);
    }

    // One byte short: nothing written.
    std::vector<char> small(static_cast<size_t>(need - 1), 'x');
    EXPECT_EQ(UTF8toSJISEsc(c.utf8, small.data(), small.size()), -1);
    EXPECT_EQ(std::string(small.begin(), small.end()), std::string(small.size(), '\0'));
  }
}

TEST(Utf8Sjis, OutputBoundsAndTheWorkingBufferBalance) {
  g_MemCountOn = 1;
  MemCountReset();
  // Non-ASCII text that does not fit: cleared output and 0.
  std::vector<char> out(3, 'x');
  EXPECT_EQ(UTF8toSJIS("\xE3\x81\x82\xE3\x81\x82", out.data(), out.size()), 0);
  EXPECT_EQ(std::string(out.begin(), out.end()), std::string(3, '\0'));
  // ASCII is cut to the buffer and the result says how much was written.
  EXPECT_EQ(UTF8toSJIS("abcdef", out.data(), out.size()), 2);
  EXPECT_STREQ(out.data(), "ab");
  EXPECT_EQ(g_MemCount.load(), 0);
  g_MemCountOn = 0;
}

}  // namespace
