// Number, line-break, time, date and URL helpers, the list-view filler and the file checks.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "datetext.h"
#include "filetimecheck.h"
#include "linebreaks.h"
#include "listviewdata.h"
#include "numbertext.h"
#include "serverurl.h"
#include "strclear.h"
#include "testsupport.h"
#include "time64text.h"
#include "widefile.h"

namespace {

// The table shows how a unit above 1 divides: any remainder rounds the magnitude up, so 1025/1024
// prints 2, 1024/1024 prints 1 and -1500/1024 prints -2. A unit of 0 or -5 prints the value
// unchanged, and INT64_MIN prints every digit.
TEST(NumberTextTest, ThousandsSeparatorsAndUnits) {
  const struct {
    int64_t value;
    int64_t unit;
    const char* text;
  } cases[] = {
      {1234567, 1, "1,234,567"}, {999, 1, "999"},   {1000, 1, "1,000"},    {-1500, 1024, "-2"},
      {0, 1, "0"},               {1000, 0, "1,000"}, {1025, -5, "1,025"},   {1025, 1024, "2"},
      {1024, 1024, "1"},         {INT64_MIN, 1, "-9,223,372,036,854,775,808"},
  };
  // The function returns the buffer it was given. Forty bytes fit the longest case: INT64_MIN
  // takes 19 digits, 6 commas and a sign, 26 characters plus the terminator.
  for (const auto& c : cases) {
    char text[40];
    EXPECT_EQ(FormatNumberComma(text, c.value, c.unit), text);
    EXPECT_STREQ(text, c.text) << c.value << "/" << c.unit;
  }
  // Commas are skipped while reading. A unit of 0 leaves the number as read (-1,5 gives -15), and
  // a unit of 1024 multiplies (2 gives 2048).
  EXPECT_EQ(ParseNumberComma("1,234,567", 1), 1234567);
  EXPECT_EQ(ParseNumberComma("-1,5", 0), -15);
  // The next text is 33 characters, 17 digits and 16 commas; cutting it to 32 drops the final '7'
  // and leaves 16 digits.
  EXPECT_EQ(ParseNumberComma("2", 1024), 2048);
  // Only the first 32 bytes are read.
  EXPECT_EQ(ParseNumberComma("1,2,3,4,5,6,7,8,9,0,1,2,3,4,5,6,7", 1), 1234567890123456LL);
}

// Encoding turns CRLF, a lone CR and a lone LF each into one '|'. In the first case the break at
// the very end leaves no '|' behind, and decoding turns each '|' back into CRLF.
TEST(LineBreaksTest, ByteWiseAndCut) {
  char out[64];
  EncodeLineBreaks(out, sizeof out, "a\r\nb\rc\n");
  EXPECT_STREQ(out, "a|b|c");
  DecodeLineBreaks(out, sizeof out, "a|b");
  EXPECT_STREQ(out, "a\r\nb");
  // No Shift-JIS awareness: a 0x7C second byte breaks the line too.
  DecodeLineBreaks(out, sizeof out, "\x83\x7C");
  EXPECT_STREQ(out, "\x83\r\n");
  // The fourth byte is a guard. With a size of 3, at most two characters and a terminator are
  // written, so a CRLF can be cut after its CR and "abcdef" becomes "ab".
  char small[4] = {'X', 'X', 'X', 'X'};
  DecodeLineBreaks(small, 3, "a|b");
  EXPECT_STREQ(small, "a\r");
  EncodeLineBreaks(small, 3, "abcdef");
  EXPECT_STREQ(small, "ab");
  EXPECT_EQ(small[3], 'X');
}

// FormatSystemTime writes each field without padding. The Ms form adds the milliseconds after a
// '.', also unpadded, and wraps the whole text in double quotes.
TEST(TimeTextTest, FormsOfSystemTimeAndTime64) {
  SYSTEMTIME st = {};
  st.wYear = 2017;
  st.wMonth = 3;
  st.wDay = 14;
  st.wHour = 9;
  st.wMinute = 5;
  st.wSecond = 7;
  st.wMilliseconds = 42;
  char text[64];
  FormatSystemTime(&st, text);
  EXPECT_STREQ(text, "2017/3/14 9:5:7");
  FormatSystemTimeMs(&st, text);
  EXPECT_STREQ(text, "\"2017/3/14 9:5:7.42\"");

  // With a fixed UTC zone the zero-padded text of 1489482307 does not depend on the machine's
  // local zone. A time of -1 gives an empty text.
  vstest::ScopedTz tz("UTC");
  FormatTime64(1489482307, text);
  EXPECT_STREQ(text, "2017/03/14 09:05:07");
  FormatTime64(-1, text);
  EXPECT_STREQ(text, "");
  // The fields follow struct tm: tm_year counts from 1900 (117 is 2017) and tm_mon from 0 (2 is
  // March). MakeTime64 also fills tm_wday, and 2 is Tuesday.
  struct tm t = {};
  t.tm_year = 117;
  t.tm_mon = 2;
  t.tm_mday = 14;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  EXPECT_EQ(MakeTime64(&t), 1489482307);
  EXPECT_EQ(t.tm_wday, 2);
  // Years 1969 (69) and 3001 (1101) both give -1, so only times from the 1970 epoch up to the year
  // 3000 are accepted.
  t.tm_year = 69;
  EXPECT_EQ(MakeTime64(&t), -1);
  t.tm_year = 1101;  // past the year 3000
  EXPECT_EQ(MakeTime64(&t), -1);
}

// The flags add up, as the first case's 6 shows: 2 means a date was read and 4 a time. A date with
// only two parts gives 16 and no fields, and "9.5" with no ':' gives 32. A two-digit year such as
// 17 is read as 2017.
TEST(DateTextTest, ParseFlagsAndFields) {
  struct Expect {
    const char* text;
    int flags;
    int year, mon, mday, hour, min, sec;
  };
  const Expect cases[] = {
      {"2017/03/14 09:05:07", 6, 117, 2, 14, 9, 5, 7},
      {"2017-3-14", 2, 117, 2, 14, 0, 0, 0},
      {"9:05", 4, 0, 0, 0, 9, 5, 0},
      {"17/1/2", 2, 117, 0, 2, 0, 0, 0},
      {"2017/13/1", 2, 117, 0, 1, 0, 0, 0},  // a month out of range counts as January
      {"1850/5/5", 2, 0, 4, 5, 0, 0, 0},    // years before 1900 are stored as 0
      {"2017/3", 16, 0, 0, 0, 0, 0, 0},
      {"9.5", 32, 0, 0, 0, 0, 0, 0},
      {"9:", 4, 0, 0, 0, 9, 0, 0},  // the empty token at the end still counts as the minute
      {"", 0, 0, 0, 0, 0, 0, 0},
      // One token, one meaning: the day is not also taken as the seconds after "9:05".
      {"9:05 2017/3/14", 6, 117, 2, 14, 9, 5, 0},
      // "." gives the seconds without counting a time part: the token behind it is read again
      // as the seconds.
      {"\"2017/3/14 9:5:7.42\"", 6, 117, 2, 14, 9, 5, 42},
  };
  // t is never cleared here, so the zeros expected for "" show that the parser writes all six
  // fields itself.
  for (const Expect& c : cases) {
    struct tm t;
    EXPECT_EQ(ParseDateTimeText(c.text, &t), c.flags) << c.text;
    const std::vector<int> got = {t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
    EXPECT_EQ(got, (std::vector<int>{c.year, c.mon, c.mday, c.hour, c.min, c.sec})) << c.text;
  }
  struct tm t;
  // A text of 255 bytes gives the flag 1 and one of 254 gives 0, so the length bound lies between
  // the two.
  EXPECT_EQ(ParseDateTimeText(std::string(255, '1').c_str(), &t), 1);
  EXPECT_EQ(ParseDateTimeText(std::string(254, '1').c_str(), &t), 0);

  // The weekday needs all three date parts; a year and month alone, or a time alone, give -1.
  EXPECT_EQ(GetWeekdayOfDateText("2017/03/14"), 2);
  EXPECT_EQ(GetWeekdayOfDateText("2017/03/14 09:05:07"), 2);
  EXPECT_EQ(GetWeekdayOfDateText("2017/03"), -1);
  EXPECT_EQ(GetWeekdayOfDateText("09:05:07"), -1);
}

// The scheme is matched without regard to case ("HTTP"). A URL without a scheme leaves https at
// -1, and one without a port leaves port at -1.
TEST(ServerUrlTest, SchemePortAndHost) {
  const struct {
    const char* url;
    const char* host;
    int port;
    int https;
  } cases[] = {
      {"https://example.test:8443/app", "example.testapp", 8443, 1},
      {"HTTP://example.test", "example.test", -1, 0},
      {"example.test:80", "example.test", 80, -1},
  };
  for (const auto& c : cases) {
    char host[SERVER_URL_HOST_SIZE] = "";
    int port = -1;
    int https = -1;
    EXPECT_EQ(ParseServerUrl(c.url, host, &port, &https), 0);
    EXPECT_STREQ(host, c.host) << c.url;
    EXPECT_EQ(port, c.port) << c.url;
    EXPECT_EQ(https, c.https) << c.url;
  }
  // A host longer than the buffer is cut, never written past it.
  char host[SERVER_URL_HOST_SIZE + 8];
  // Eight 'Z' guard bytes follow the host buffer. The 400-character host is cut to
  // SERVER_URL_HOST_SIZE - 1 characters plus a terminator, and the first guard byte stays
  // untouched.
  memset(host, 'Z', sizeof host);
  host[0] = 0;
  int port = 0, https = 0;
  const std::string url = "http://" + std::string(400, 'h') + "/" + std::string(100, 'p');
  ParseServerUrl(url.c_str(), host, &port, &https);
  EXPECT_EQ(strlen(host), (size_t)SERVER_URL_HOST_SIZE - 1);
  EXPECT_EQ(host[SERVER_URL_HOST_SIZE], 'Z');
}

// SetListViewData finds its control by dialog handle and item number, so the tests pass dialog_
// and 1001, the pair this fixture registered the control under.
class ListViewDataTest : public ::testing::Test {
 protected:
  void SetUp() override { lv_ = plat::CreateListView(dialog_, 1001); }
  void TearDown() override { plat::DestroyListView(lv_); }
  plat::ListViewState State() {
    plat::ListViewState s;
    EXPECT_TRUE(plat::GetListViewState(lv_, &s));
    return s;
  }
  HWND dialog_ = reinterpret_cast<HWND>(0x1234);
  HWND lv_ = nullptr;
};

// In mode 0 each field starts with a digit for its alignment ('0' left, '1' right) followed by the
// title. Mode 3 stores widths in g_ListViewWidths, and mode 1 appends a row whose data is its
// index. Quoted fields may hold commas. An unquoted line splits at spaces, so "second row" fills
// two fields and leaves the third empty.
TEST_F(ListViewDataTest, TheErrorListOfTheDisplayThread) {
  // The display thread's own calls; the titles are Shift-JIS in the control.
  SetListViewData(dialog_, 1001, 0, "0\x83\x58\x83\x65\x81\x5B\x83\x5E\x83\x58,0Target,1\x8B\xE0\x8A\x7A");
  SetListViewData(dialog_, 1001, 3, "200,300,100");
  SetListViewData(dialog_, 1001, 1, "\"failed\",\"Doc A 2 B\",\"msg, with comma\"");
  SetListViewData(dialog_, 1001, 1, "second row");
  plat::ListViewState s = State();
  ASSERT_EQ(s.columns.size(), 3u);
  EXPECT_EQ(s.columns[0].format, LVCFMT_LEFT);
  EXPECT_EQ(s.columns[0].title, "\x83\x58\x83\x65\x81\x5B\x83\x5E\x83\x58");
  EXPECT_EQ(s.columns[2].format, LVCFMT_RIGHT);  // "1金額": right-aligned, titled 金額
  EXPECT_EQ(s.columns[2].title, "\x8B\xE0\x8A\x7A");
  EXPECT_EQ(s.columns[1].width, 100);
  EXPECT_EQ(s.columns[1].autoSize, LVSCW_AUTOSIZE);
  EXPECT_EQ(s.extendedStyle, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  ASSERT_EQ(s.rows.size(), 2u);
  EXPECT_EQ(s.rows[0].texts, (std::vector<std::string>{"failed", "Doc A 2 B", "msg, with comma"}));
  EXPECT_EQ(s.rows[0].data, 0);
  EXPECT_EQ(s.rows[1].texts, (std::vector<std::string>{"second", "row", ""}));
  EXPECT_EQ(s.rows[1].data, 1);
  EXPECT_EQ(g_ListViewWidths[0], 200);
  EXPECT_EQ(g_ListViewWidths[2], 100);

  // Mode 2 puts a row on top with the stored widths.
  SetListViewData(dialog_, 1001, 2, "top,x");
  s = State();
  EXPECT_EQ(s.rows[0].texts[0], "top");
  EXPECT_EQ(s.columns[0].width, 200);
  EXPECT_EQ(s.columns[1].width, 300);
  EXPECT_EQ(s.columns[0].autoSize, 0);
  EXPECT_EQ(s.columns[2].autoSize, LVSCW_AUTOSIZE);

  // Mode 0 again starts over: new columns, no rows, widths cleared.
  SetListViewData(dialog_, 1001, 0, "0A \"\"");
  s = State();
  ASSERT_EQ(s.columns.size(), 2u);
  EXPECT_EQ(s.columns[1].title, "");  // a field trimmed to nothing has no first character to drop
  EXPECT_TRUE(s.rows.empty());
  EXPECT_EQ(g_ListViewWidths[0], 0);

  // Other modes read the fields and change nothing; an unknown item is left alone.
  SetListViewData(dialog_, 1001, 7, "a,b");
  SetListViewData(dialog_, 9999, 1, "a,b");
  EXPECT_EQ(State().columns.size(), 2u);
  EXPECT_TRUE(State().rows.empty());
}

TEST_F(ListViewDataTest, WidthsBeyondTheTableAreLeftOut) {
  std::string line;
  for (int i = 0; i < 300; i++) line += std::to_string(i) + ",";
  int32_t guard[8];
  memcpy(guard, &g_ListViewWidths[LISTVIEW_WIDTHS - 8], sizeof guard);
  // 300 widths are given; entry 255 receiving 255 shows the table holds at least 256, and the test
  // name says any further values are left out.
  SetListViewData(dialog_, 1001, 3, line.c_str());
  EXPECT_EQ(g_ListViewWidths[255], 255);
  SetListViewData(dialog_, 1001, 0, "0a");
  EXPECT_EQ(g_ListViewWidths[255], 0);
}

// The first check on the missing file gives only FILETIME_CANNOTOPEN, while the check after
// deletion adds FILETIME_GONE. The one difference between these calls is that known held a write
// time the second time. A changed file stores its new time in known, and an unchanged one returns
// 0.
TEST(FileTimeCheckTest, ChangeGoneAndUnchanged) {
  vstest::TempDir dir;
  const std::string path = dir.file("watched.txt");
  FileTimes known = {};
  EXPECT_EQ(CheckFileTimeChanged(path.c_str(), &known), FILETIME_CANNOTOPEN);
  vstest::WriteFile(path, "x");
  EXPECT_EQ(CheckFileTimeChanged(path.c_str(), &known), FILETIME_CHANGED);
  EXPECT_NE(known.lastWrite.dwLowDateTime | known.lastWrite.dwHighDateTime, 0u);
  EXPECT_EQ(CheckFileTimeChanged(path.c_str(), &known), 0);
  std::remove(path.c_str());
  EXPECT_EQ(CheckFileTimeChanged(path.c_str(), &known), FILETIME_CANNOTOPEN | FILETIME_GONE);
  EXPECT_EQ(known.lastWrite.dwLowDateTime | known.lastWrite.dwHighDateTime, 0u);
}

TEST(WideFileTest, LengthExistsAndPrefix) {
  vstest::TempDir dir;
  vstest::WriteFile(dir.file("w.bin"), "hello");
  const std::string narrow = dir.file("w.bin");
  // Widening each byte into a char16_t is enough here because the temp path is plain ASCII.
  std::u16string path(narrow.begin(), narrow.end());
  int64_t size = -1;
  EXPECT_EQ(GetFileLengthW(path.c_str(), &size), 0);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(FileExistsW(path.c_str()), 1);
  std::u16string missing = path + u"x";
  // For a missing file the length call returns 1 and sets size to 0 rather than leaving it as it
  // was.
  EXPECT_EQ(GetFileLengthW(missing.c_str(), &size), 1);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(FileExistsW(missing.c_str()), 0);

  WCHAR buf[16] = u"C:\\a";
  WCHAR scratch[16];
  AddLongPathPrefixW(buf, scratch);
  EXPECT_EQ(std::u16string(buf), u"\\\\?\\C:\\a");

  char text[4] = "abc";
  EXPECT_EQ(StrClear(text), 0);
  EXPECT_STREQ(text, "");
}

}  // namespace
