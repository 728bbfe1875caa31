#include <gtest/gtest.h>

#include <string>

#include "sjistext.h"

namespace {

// "経理" in Shift-JIS: 8C 6F 97 9D; "ア" (half-width) A7 is single-byte.
const char kKeiri[] = "\x8C\x6F\x97\x9D";

TEST(SjisCopyBounded, NeverHalvesACharacter) {
  struct Case {
    std::string from;
    size_t size;
    std::string want;
  } cases[] = {
      {"abc", 4, "abc"},
      {"abcd", 4, "abc"},
      {std::string("a") + kKeiri, 3, "a"},              // lead byte would be the last: dropped
      {std::string("a") + kKeiri, 4, "a\x8C\x6F"},      // one whole character fits
      {std::string("ab") + kKeiri, 4, "ab"},            // 2 + 2 > 3
      {std::string(kKeiri) + "z", 6, std::string(kKeiri) + "z"},
      {"\xA7\xA7\xA7", 3, "\xA7\xA7"},                  // half-width kana are single bytes
      {"\x8C", 4, "\x8C"},                              // a lone lead byte at the end is kept
      {"x", 1, ""},
  };
  for (const Case& c : cases) {
    char buf[16];
    memset(buf, 'Q', sizeof buf);
    size_t n = SjisCopyBounded(buf, c.size, c.from.c_str());
    EXPECT_EQ(std::string(buf), c.want) << c.from << " size " << c.size;
    EXPECT_EQ(n, c.want.size());
  }
  char untouched = 'Q';
  EXPECT_EQ(SjisCopyBounded(&untouched, 0, "abc"), 0u);
  EXPECT_EQ(untouched, 'Q');
}

TEST(SjisCompareNoCase, FoldsSingleByteLettersOnly) {
  EXPECT_EQ(SjisCompareNoCase("Office-A", "office-a"), 0);
  EXPECT_NE(SjisCompareNoCase("Office-A", "office-b"), 0);
  EXPECT_EQ(SjisCompareNoCase(kKeiri, kKeiri), 0);
  // The trail bytes 0x61 and 0x41 ('a' and 'A') belong to different characters: no match.
  EXPECT_NE(SjisCompareNoCase("\x82\x61", "\x82\x41"), 0);
  EXPECT_LT(SjisCompareNoCase("abc", "abd"), 0);
  EXPECT_GT(SjisCompareNoCase("abc", "ab"), 0);
}

}  // namespace
