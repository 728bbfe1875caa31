// ExStr: exact sizing, formatting growth, sources inside the own text, tokens, bounded copies.
#include <gtest/gtest.h>

#include <malloc.h>

#include <string>

#include "exstr.h"
#include "memtrack.h"

namespace {

// Turns counting on and resets the balance for the scope of the object, then turns counting off
// again.
struct Balance {
  Balance() {
    g_MemCountOn = 1;
    MemCountReset();
  }
  ~Balance() { g_MemCountOn = 0; }
};

TEST(ExStr, SetAddFillSetSub) {
  ExStr s;
  EXPECT_STREQ(s.text, "");
  EXPECT_EQ(s.length, 0);
  s.Set("abc");
  s.Add("de");
  EXPECT_STREQ(s.text, "abcde");
  EXPECT_EQ(s.length, 5);
  // Three characters from offset 2 of "abcdef" give "cde".
  s.SetSub("abcdef", 2, 3);
  EXPECT_STREQ(s.text, "cde");
  EXPECT_EQ(s.length, 3);
  // Asking for 5 from "ab" copies up to the terminator, but length keeps the requested 5.
  s.SetSub("ab", 0, 5);
  EXPECT_STREQ(s.text, "ab");
  EXPECT_EQ(s.length, 5);
  s.Fill(3, 'x');
  EXPECT_STREQ(s.text, "xxx");
  EXPECT_EQ(s.AllocMem(2, 10), nullptr);  // unknown mode changes nothing
  EXPECT_STREQ(s.text, "xxx");
}

TEST(ExStr, FormatSizesTheBufferExactly) {
  // Lengths on both sides of 256 and well past it.
  for (int n : {0, 255, 256, 300, 5000, 9000}) {
    ExStr s;
    std::string expect(n, 'q');
    ASSERT_NE(s.Format("%s", expect.c_str()), nullptr);
    EXPECT_EQ(s.text, expect);
    EXPECT_EQ(s.length, n);
    EXPECT_GE(malloc_usable_size(s.text), static_cast<size_t>(n) + 1);
    // The buffer fits the result within 32 bytes, so it is sized to the formatted length.
    EXPECT_LT(malloc_usable_size(s.text), static_cast<size_t>(n) + 1 + 32);  // not the 4352 try
  }
  ExStr s;
  s.Format("[%s] Len=%d", "ab", 2);
  EXPECT_STREQ(s.text, "[ab] Len=2");
}

TEST(ExStr, SourcesInsideTheOwnText) {
  ExStr s;
  s.Set("abc");
  // Adding or setting from inside its own text must read the source before the buffer is
  // reallocated.
  s.Add(s.text);
  EXPECT_STREQ(s.text, "abcabc");
  EXPECT_EQ(s.length, 6);
  s.Add(s.text + 4);
  EXPECT_STREQ(s.text, "abcabcbc");
  s.Set(s.text + 2);
  EXPECT_STREQ(s.text, "cabcbc");
  s.SetSub(s.text, 1, 3);
  EXPECT_STREQ(s.text, "abc");
  s.Format("<%s|%s>", s.text, s.text);
  EXPECT_STREQ(s.text, "<abc|abc>");
  // Doubling many times over keeps every byte.
  s.Set("x");
  // 16 doublings of one byte give 2^16 = 65536.
  for (int i = 0; i < 16; ++i) s.Add(s.text);
  EXPECT_EQ(s.length, 65536);
  EXPECT_EQ(std::string(s.text), std::string(65536, 'x'));
}

TEST(ExStr, GetTokenHonoursQuotesAndReportsTheDelimiter) {
  ExStr s;
  const char* rest = nullptr;
  // GetToken returns the delimiter that ended the token. Quoted text, quotes included, stays one
  // token, and 0 means the input ran out, leaving rest at the terminator.
  EXPECT_EQ(s.GetToken("a,'b,c',d", ",'", &rest, '\''), ',');
  EXPECT_STREQ(s.text, "a");
  EXPECT_EQ(s.GetToken(rest, ",'", &rest, '\''), ',');
  EXPECT_STREQ(s.text, "'b,c'");
  EXPECT_EQ(s.GetToken(rest, ",'", &rest, '\''), 0);
  EXPECT_STREQ(s.text, "d");
  EXPECT_EQ(*rest, 0);
}

TEST(ExStr, BoundedCopyAndAppend) {
  char d[8] = "abc";
  // "abc" + "de" + terminator needs 6 bytes: a limit of 5 returns -1 and leaves d as it was, and 6
  // succeeds.
  EXPECT_EQ(StrCatLimit(d, "de", 5), -1);
  EXPECT_STREQ(d, "abc");
  EXPECT_EQ(StrCatLimit(d, "de", 6), 0);
  EXPECT_STREQ(d, "abcde");

  char e[8] = "abc";
  StrCatN(e, "zz", 2);  // no terminator among the first 2 bytes: nothing appended
  EXPECT_STREQ(e, "abc");
  StrCatN(e, "zzzzzz", 6);  // fills up to 6 bytes, unterminated
  EXPECT_EQ(std::string(e, 6), "abczzz");

  char f[6] = {'q', 'q', 'q', 'q', 'q', 0};
  // Copies up to and including the terminator and leaves the bytes after it, unlike strncpy's zero
  // fill.
  StrCopyN(f, "ab", 5);
  EXPECT_EQ(std::string(f, 5), std::string("ab\0qq", 5));
  // With a limit of 2, exactly 2 bytes are copied and no terminator is added; the 0 at index 2 is
  // left over from the copy before.
  StrCopyN(f, "wxyz", 2);
  EXPECT_EQ(std::string(f, 5), std::string("wx\0qq", 5));
}

TEST(ExStr, HeapBalanceReturnsToZero) {
  Balance b;
  {
    ExStr s;
    s.Format("%0300d", 7);
    s.Add("tail");
    s.Add(s.text);
    s.Set(s.text + 10);
    s.SetSub("abc", 0, 10);
    const char* rest;
    s.GetToken("a;b", ";", &rest, '"');
  }
  // The self test runs under the same count, so it must also free all it allocates.
  ExStrSelfTest();
  EXPECT_EQ(g_MemCount.load(), 0);
}

}  // namespace
