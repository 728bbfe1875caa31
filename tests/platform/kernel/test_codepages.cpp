// Code page 932 and UTF-8 conversions: Windows' table, its defaults and its buffer rules.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "windows.h"

namespace {

std::u16string ToWide(UINT cp, const std::string& bytes, DWORD flags = 0) {
  int n = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n == 0) return u"<fail>";
  std::u16string out(n, u'\0');
  EXPECT_EQ(n, MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n));
  return out;
}

std::string ToBytes(UINT cp, const std::u16string& text, BOOL* used = nullptr, const char* def = nullptr) {
  int n = WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, def, used);
  if (n == 0) return "<fail>";
  std::string out(n, '\0');
  EXPECT_EQ(n, WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), out.data(), n, def, used));
  return out;
}

// glibc's view of one code: the UTF-16 unit, or 0 when it does not convert.
char16_t IconvDecode(iconv_t cd, const std::string& code) {
  char out[8];
  char* ip = const_cast<char*>(code.data());
  char* op = out;
  size_t il = code.size(), ol = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || op - out != 2) return 0;
  return static_cast<char16_t>(static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8);
}

std::string Code(unsigned code) {
  return code < 0x100 ? std::string(1, static_cast<char>(code))
                      : std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

TEST(CodePages, AnsiPageIs932WhateverTheLocale) {
  EXPECT_EQ(GetACP(), 932u);
  EXPECT_EQ(GetOEMCP(), 932u);
  EXPECT_TRUE(IsDBCSLeadByte(0x81));
  EXPECT_TRUE(IsDBCSLeadByte(0xFC));
  EXPECT_FALSE(IsDBCSLeadByte(0xA0));
  EXPECT_FALSE(IsDBCSLeadByte(0x5C));
  EXPECT_TRUE(IsDBCSLeadByteEx(CP_ACP, 0xE0));
  EXPECT_FALSE(IsDBCSLeadByteEx(CP_UTF8, 0xE0));
}

// Every double-byte code of the JIS X 0208 rows decodes as glibc's CP932 does, and every such
// character encodes back to its own code (those rows win over the extensions' duplicates).
TEST(CodePages, JisX0208RowsAgreeWithIconvBothWays) {
  iconv_t cd = iconv_open("UTF-16LE", "CP932");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  int defined = 0;
  for (unsigned lead = 0x81; lead <= 0xEA; ++lead) {
    if (lead == 0x87 || (lead > 0x9F && lead < 0xE0)) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      unsigned code = lead << 8 | trail;
      char16_t expect = IconvDecode(cd, Code(code));
      std::u16string got = ToWide(932, Code(code));
      ASSERT_EQ(got.size(), 1u) << std::hex << code;
      if (expect == 0) {
        EXPECT_EQ(got[0], u'\u30FB') << std::hex << code;
        continue;
      }
      ++defined;
      EXPECT_EQ(got[0], expect) << std::hex << code;
      EXPECT_EQ(ToBytes(932, got), Code(code)) << std::hex << code;
    }
  }
  iconv_close(cd);
  EXPECT_EQ(defined, 6879);  // the characters of JIS X 0208
}

// The whole page, extensions included: whatever glibc defines we decode the same, except the
// codes where Windows differs on purpose.
TEST(CodePages, EveryCodeMatchesIconvOrWindowsFix) {
  iconv_t cd = iconv_open("UTF-16LE", "CP932");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  int double_byte = 0;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      char16_t expect = IconvDecode(cd, Code(lead << 8 | trail));
      std::u16string got = ToWide(932, Code(lead << 8 | trail));
      if (expect) {
        ++double_byte;
        EXPECT_EQ(got, std::u16string(1, expect)) << std::hex << (lead << 8 | trail);
      }
    }
  }
  iconv_close(cd);
  EXPECT_EQ(double_byte, 7724 + 1880);  // JIS X 0208, NEC and IBM extensions, user-defined area
}

struct Mapping {
  unsigned code;
  char16_t unit;
};

TEST(CodePages, WindowsSpecificMappingsBothWays) {
  const Mapping table[] = {
      {0x5C, u'\\'},      {0x7E, u'~'},       {0x80, u'\u0080'},  {0xA0, u'\uF8F0'},  {0xFD, u'\uF8F1'},
      {0xFE, u'\uF8F2'},  {0xFF, u'\uF8F3'},  {0xB1, u'\uFF71'},  {0x815F, u'\uFF3C'}, {0x8160, u'\uFF5E'},
      {0x8161, u'\u2225'}, {0x817C, u'\uFF0D'}, {0x8191, u'\uFFE0'}, {0x8192, u'\uFFE1'}, {0x81CA, u'\uFFE2'},
      {0xF040, u'\uE000'}, {0xF9FC, u'\uE757'}, {0x82A0, u'\u3042'}, {0x8145, u'\u30FB'},
  };
  for (const Mapping& m : table) {
    EXPECT_EQ(ToWide(CP_ACP, Code(m.code)), std::u16string(1, m.unit)) << std::hex << m.code;
    BOOL used = TRUE;
    EXPECT_EQ(ToBytes(CP_ACP, std::u16string(1, m.unit), &used), Code(m.code)) << std::hex << m.code;
    EXPECT_FALSE(used);
  }
}

TEST(CodePages, DuplicatesEncodeAsWindowsChooses) {
  const Mapping table[] = {
      {0x81E0, u'\u2252'},  // JIS X 0208 before NEC row 13 (0x8790)
      {0x81E6, u'\u2235'},  // before 0x879A and 0xFA5B
      {0x81CA, u'\uFFE2'},  // before 0xEEF9 and 0xFA54
      {0x8754, u'\u2160'},  // NEC row 13 before IBM 0xFA4A
      {0x878A, u'\u3231'},  // before 0xFA58
      {0xFA40, u'\u2170'},  // IBM before NEC-selected IBM 0xEEEF
      {0xFA55, u'\uFFE4'},  // before 0xEEFA
      {0xFA5C, u'\u7E8A'},  // before 0xED40
  };
  for (const Mapping& m : table) EXPECT_EQ(ToBytes(932, std::u16string(1, m.unit)), Code(m.code)) << std::hex << m.code;
  // The duplicates still decode to the shared character.
  EXPECT_EQ(ToWide(932, "\x87\x90"), u"\u2252");
  EXPECT_EQ(ToWide(932, "\xEE\xEF"), u"\u2170");
  EXPECT_EQ(ToWide(932, "\xFA\x58"), u"\u3231");
}

TEST(CodePages, UnmappableCharactersBecomeDefault) {
  BOOL used = FALSE;
  EXPECT_EQ(ToBytes(932, u"a\u00E9b", &used), "a?b");
  EXPECT_TRUE(used);
  used = FALSE;
  EXPECT_EQ(ToBytes(932, u"x\U0001F600y", &used), "x?y");  // one character, one '?'
  EXPECT_TRUE(used);
  EXPECT_EQ(ToBytes(932, u"\u301C\u00A5"), "??");  // no best-fit guesses
  EXPECT_EQ(ToBytes(932, u"\u00E9", nullptr, "*"), "*");
  EXPECT_EQ(ToBytes(932, u"\u00E9", nullptr, "\x81\x48"), "\x81\x48");  // a double-byte default
  EXPECT_EQ(ToBytes(932, u"\xD800z"), "?z");  // a lone surrogate
}

TEST(CodePages, UndefinedAndCutCodesDecodeToMiddleDot) {
  EXPECT_EQ(ToWide(932, "\x85\x40"), u"\u30FB");         // a lead byte whose row is empty
  EXPECT_EQ(ToWide(932, "\x82\x20"), u"\u30FB ");        // no trail byte: the space survives
  EXPECT_EQ(ToWide(932, "a\x82"), u"a\u30FB");           // cut at the end
  const char text[] = "\x82\xA0";                        // the length ends inside the character
  EXPECT_EQ(ToWide(932, std::string(text, 1)), u"\u30FB");
  WCHAR out[4] = {};
  EXPECT_EQ(MultiByteToWideChar(932, 0, "\x82", -1, out, 4), 2);  // the terminator is kept
  EXPECT_EQ(out[0], u'\u30FB');
  EXPECT_EQ(out[1], u'\0');

  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "\x85\x40", 2, out, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "\x81\x45", 2, out, 4), 1);  // a real U+30FB
}

TEST(CodePages, Utf8RoundTrips) {
  const std::string utf8 = "A\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80\xEF\xBD\xB1";  // A é あ 😀 ｱ
  std::u16string wide = ToWide(CP_UTF8, utf8);
  EXPECT_EQ(wide, u"A\u00E9\u3042\U0001F600\uFF71");
  EXPECT_EQ(ToBytes(CP_UTF8, wide), utf8);
  // Shift-JIS through UTF-16 to UTF-8 and back.
  const std::string sjis = "\x82\xA0\xB1\x5C\x83\x5C";
  EXPECT_EQ(ToBytes(932, ToWide(CP_UTF8, ToBytes(CP_UTF8, ToWide(932, sjis)))), sjis);
}

TEST(CodePages, IllFormedUtf8BecomesReplacement) {
  struct Case {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"\xE3\x81", u"\uFFFD"},                       // cut at the end
      {"\xE3\x81" "A", u"\uFFFDA"},                  // cut by an ASCII byte
      {"\x80" "A", u"\uFFFDA"},                      // stray continuation
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                 // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},       // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xF0\x9F\x98", u"\uFFFD"},                   // a cut four-byte sequence
      {"\xFF", u"\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToWide(CP_UTF8, c.in), c.out) << c.in.size();

  // The given length is the end: the rest of the buffer is never read.
  EXPECT_EQ(ToWide(CP_UTF8, std::string("\xE3\x81\x82", 2)), u"\uFFFD");

  WCHAR out[4];
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xE3\x81", 3, out, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(CodePages, LoneSurrogatesEncodeAsReplacement) {
  EXPECT_EQ(ToBytes(CP_UTF8, u"a\xD800" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(ToBytes(CP_UTF8, u"\xDC00"), "\xEF\xBF\xBD");
  // A high surrogate at the end of the given length is alone, whatever follows in memory.
  const char16_t pair[] = u"\U0001F600";
  EXPECT_EQ(ToBytes(CP_UTF8, std::u16string(pair, 1)), "\xEF\xBF\xBD");
  BOOL used;
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, nullptr, 0, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CodePages, LengthAndBufferRules) {
  // -1 takes the terminator; a size of 0 asks for the size needed.
  EXPECT_EQ(MultiByteToWideChar(932, 0, "\x82\xA0z", -1, nullptr, 0), 3);
  EXPECT_EQ(WideCharToMultiByte(932, 0, u"\u3042z", -1, nullptr, 0, nullptr, nullptr), 4);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u3042", -1, nullptr, 0, nullptr, nullptr), 4);

  WCHAR wide[8];
  EXPECT_EQ(MultiByteToWideChar(932, 0, "\x82\xA0z", -1, wide, 3), 3);
  EXPECT_EQ(std::u16string(wide, 3), std::u16string(u"\u3042z\0", 3));
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(932, 0, "\x82\xA0z", -1, wide, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xF0\x9F\x98\x80", 4, wide, 1), 0);  // no half pair
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  char narrow[8] = "#######";
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(932, 0, u"a\u3042", 2, narrow, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(narrow[1], '#');  // half of a double-byte character is never written
  EXPECT_EQ(WideCharToMultiByte(932, 0, u"a\u3042", 2, narrow, 3, nullptr, nullptr), 3);
  EXPECT_EQ(std::string(narrow, 3), "a\x82\xA0");

  // Arguments Windows refuses.
  const struct {
    UINT cp;
    int src_len;
    int dst_len;
  } bad[] = {{932, 0, 4}, {932, -2, 4}, {932, 1, -1}, {1252, 1, 4}};
  for (const auto& b : bad) {
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(b.cp, 0, "a", b.src_len, wide, b.dst_len), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(b.cp, 0, u"a", b.src_len, narrow, b.dst_len, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

}  // namespace
