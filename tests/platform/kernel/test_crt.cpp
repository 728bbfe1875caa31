// The Windows C run-time names: their differences from the C library are the point.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "windows.h"

namespace {

// _stricmp folds both sides to lower case before comparing bytes, so the sign of the result
// follows the lower-case letters, and bytes above 0x7F are compared unchanged.
TEST(Crt, CaseInsensitiveCompareIsAsciiOnly) {
  EXPECT_EQ(_stricmp("ExecBatPrint", "EXECBATPRINT"), 0);
  EXPECT_LT(_stricmp("abc", "ABD"), 0);
  EXPECT_LT(_stricmp("_", "A"), 0);  // compared as lower case: '_' sorts before 'a'
  EXPECT_NE(_stricmp("\xC9", "\xE9"), 0);  // only ASCII letters fold
  // The count limits the comparison: "SetIE_" is the first 6 bytes of both strings, and the 7th
  // pair, 'E' and 'd', still differs after folding.
  EXPECT_EQ(_strnicmp("SetIE_Enable", "setie_disable", 6), 0);
  EXPECT_NE(_strnicmp("SetIE_Enable", "setie_disable", 7), 0);
}

// _snprintf returns the length when the output fits, even when it fills the buffer with no
// terminator, and -1 when it is cut; buf is pre-filled with '#' so the byte past the limit shows
// that nothing was written beyond it.
TEST(Crt, SnprintfKeepsWindowsTruncationRules) {
  char buf[8];
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(_snprintf(buf, 8, "%s", "abc"), 3);
  EXPECT_STREQ(buf, "abc");
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(_snprintf(buf, 4, "%s", "abcd"), 4);  // exactly full: no terminator
  EXPECT_EQ(std::string(buf, 5), "abcd#");
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(_snprintf(buf, 4, "%d", 123456), -1);  // cut, no terminator
  EXPECT_EQ(std::string(buf, 5), "1234#");

  char out[8];
  // The two-argument sprintf_s takes its size from the array, 8 here, so 7 digits and the
  // terminator fit exactly.
  EXPECT_EQ(sprintf_s(out, "%d", 1234567), 7);
  EXPECT_STREQ(out, "1234567");
  EXPECT_EQ(sprintf_s(out, sizeof out, "%d", 12345678), -1);  // does not fit: empty, no overrun
  EXPECT_STREQ(out, "");
}

TEST(Crt, BoundedCopies) {
  char d[6];
  // d has 6 bytes, so 5 characters are the most it holds: "hello" fits, while "hello!" needs 7
  // bytes, returns ERANGE and leaves d empty.
  EXPECT_EQ(strcpy_s(d, "hello"), 0);
  EXPECT_STREQ(d, "hello");
  EXPECT_EQ(strcpy_s(d, "hello!"), ERANGE);
  EXPECT_STREQ(d, "");
  // strncpy_s copies at most the count and then terminates; _TRUNCATE copies what fits (5 of 8)
  // and returns STRUNCATE, while a count of 6 needs 7 bytes and is an error that empties d.
  EXPECT_EQ(strncpy_s(d, "abcdefgh", 3), 0);
  EXPECT_STREQ(d, "abc");
  EXPECT_EQ(strncpy_s(d, "abcdefgh", _TRUNCATE), STRUNCATE);
  EXPECT_STREQ(d, "abcde");
  EXPECT_EQ(strncpy_s(d, "abcdefgh", 6), ERANGE);
  EXPECT_STREQ(d, "");
  EXPECT_EQ(strcpy_s(d, "ab"), 0);
  // strcat_s counts the text already there: "ab" plus "cde" is 5 characters and fits, and one more
  // character clears d.
  EXPECT_EQ(strcat_s(d, "cde"), 0);
  EXPECT_STREQ(d, "abcde");
  EXPECT_EQ(strcat_s(d, "f"), ERANGE);
  EXPECT_STREQ(d, "");
  char* dup = _strdup("x");
  EXPECT_STREQ(dup, "x");
  free(dup);
}

TEST(Crt, NumberTexts) {
  char buf[72];
  EXPECT_STREQ(_itoa(-42, buf, 10), "-42");
  // With radix 16 a negative value is printed as its unsigned bit pattern, so -1 gives eight f's
  // here and sixteen from _i64toa.
  EXPECT_STREQ(_itoa(-1, buf, 16), "ffffffff");
  EXPECT_STREQ(_ltoa(-1L, buf, 16), "ffffffff");  // Windows' long has 32 bits
  EXPECT_STREQ(_itoa(5, buf, 2), "101");
  EXPECT_STREQ(_i64toa(-9000000000LL, buf, 10), "-9000000000");
  EXPECT_STREQ(_i64toa(-1LL, buf, 16), "ffffffffffffffff");
  // _atoi64 skips leading spaces and stops at the first non-digit, so the 'x' and the ',' both end
  // the number.
  EXPECT_EQ(_atoi64("  -12345678901x"), -12345678901LL);
  EXPECT_EQ(_atoi64("1,234"), 1);
}

TEST(Crt, SplitPath) {
  struct Case {
    const char* path;
    const char* drive;
    const char* dir;
    const char* fname;
    const char* ext;
  } cases[] = {
      {"C:\\dir\\sub\\file.txt", "C:", "\\dir\\sub\\", "file", ".txt"},
      {"/tmp/work/file.tar.gz", "", "/tmp/work/", "file.tar", ".gz"},
      {"/tmp/dir.d/name", "", "/tmp/dir.d/", "name", ""},
      {"/tmp/.bashrc", "", "/tmp/", "", ".bashrc"},
      {"name", "", "", "name", ""},
      // ソ is 0x83 0x5C: its trail byte is no separator.
      {"/w/\x83\x5C\\x.txt", "", "/w/\x83\x5C\\", "x", ".txt"},
      {"/w/\x83\x5C.txt", "", "/w/", "\x83\x5C", ".txt"},
  };
  // Each split is rebuilt with _makepath, which must give back the path byte for byte, so a split
  // that drops a separator or a dot also fails the join.
  for (const Case& c : cases) {
    char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
    _splitpath(c.path, drive, dir, fname, ext);
    EXPECT_STREQ(drive, c.drive) << c.path;
    EXPECT_STREQ(dir, c.dir) << c.path;
    EXPECT_STREQ(fname, c.fname) << c.path;
    EXPECT_STREQ(ext, c.ext) << c.path;
    char joined[_MAX_PATH];
    _makepath(joined, drive, dir, fname, ext);
    EXPECT_STREQ(joined, c.path);
  }
  char dir[4], fname[16];
  // dir has room for 3 characters and "/long/path/" does not fit, so the call returns ERANGE and
  // empties fname as well as dir.
  EXPECT_EQ(_splitpath_s("/long/path/f", nullptr, 0, dir, sizeof dir, fname, sizeof fname, nullptr, 0), ERANGE);
  EXPECT_STREQ(dir, "");
  EXPECT_STREQ(fname, "");
  EXPECT_EQ(_splitpath_s("/a/f.c", nullptr, 0, dir, sizeof dir, fname, sizeof fname, nullptr, 0), 0);
  EXPECT_STREQ(dir, "/a/");
  EXPECT_STREQ(fname, "f");

  char joined[_MAX_PATH];
  _makepath(joined, nullptr, "/tmp/work", "a", "txt");  // a separator and a dot are added
  EXPECT_STREQ(joined, "/tmp/work/a.txt");
  _makepath(joined, nullptr, "/w/\x83\x5C", "a", nullptr);  // ends in ソ, not in a separator
  EXPECT_STREQ(joined, "/w/\x83\x5C/a");
}

TEST(Crt, Time64) {
  // One year of seconds after the epoch: _mktime64 must exactly invert _localtime64, and a time
  // before the epoch gives no broken-down time.
  __time64_t t = 86400 * 365;
  struct tm* tm = _localtime64(&t);
  ASSERT_NE(tm, nullptr);
  EXPECT_EQ(_mktime64(tm), t);
  __time64_t before = -1;
  EXPECT_EQ(_localtime64(&before), nullptr);
  EXPECT_GT(_time64(nullptr), 1600000000);
}

}  // namespace
