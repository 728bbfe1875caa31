/*
 * Exercises the debug log writer and the helpers that share its headers. Each fixture test sets
 * the log folder inside a fresh temporary directory, calls DebugLog, and reads back the file that
 * results. InitDebugLog runs before each test, and the folder is emptied afterwards so that later
 * tests write nothing. The checks cover the line format, cutting of long text, a folder used as a
 * name prefix, creation of missing Shift-JIS folders, rotation at 10 MiB, whole lines under
 * threads and the file mode. Folder creation, value-change tracking, time texts under a fixed
 * clock and the tracked heap balance are tested without the fixture.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "debuglog.h"
#include "memtrack.h"
#include "platform.h"
#include "testsupport.h"

namespace {

class DebugLogTest : public ::testing::Test {
 protected:
  // The empty folder set in TearDown switches writing off (see
  // NothingIsWrittenWhileTheFolderIsEmpty), so a test's folder never leaks into the next one.
  void SetUp() override { InitDebugLog(); }
  void TearDown() override { SetDebugLogFolder(""); }
  vstest::TempDir dir;
  // The trailing '/' makes the log a file inside the directory; without it the folder text becomes
  // a name prefix.
  std::string folder() const { return dir.path() + "/"; }
};

// Splits on CR LF. A final CR LF leaves no empty last element, because the loop ends when pos
// reaches the size: "a\r\nb\r\n" gives {"a", "b"}.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      out.push_back(text.substr(pos));
      break;
    }
    out.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return out;
}

TEST_F(DebugLogTest, NothingIsWrittenWhileTheFolderIsEmpty) {
  SetDebugLogFolder("");
  // Not even folders are made while logging is off.
  std::string sub = dir.file("never/");
  DebugLog("hello %d", 1);
  EXPECT_FALSE(vstest::Exists(dir.file("RorAZevo.Log")));
  EXPECT_FALSE(vstest::Exists(sub));
}

TEST_F(DebugLogTest, LineFormat) {
  SetDebugLogFolder(folder().c_str());
  DebugLog("value=%d text=%s", 42, "abc");
  std::string log = vstest::ReadFile(dir.file("RorAZevo.Log"));
  // yy-m-d h:m:s pid:tid] text CR LF, hexadecimal in lower case without leading zeros
  std::regex line(R"(^(\d+)-([1-9]|1[0-2])-([1-9]\d?) (\d{1,2}):(\d{1,2}):(\d{1,2}) ([1-9a-f][0-9a-f]*):([1-9a-f][0-9a-f]*)\] value=42 text=abc\r\n$)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(log, m, line)) << log;
  SYSTEMTIME st;
  GetLocalTime(&st);
  // The year field is the year minus 2000 (2024 gives 24); the process and thread ids are read
  // back as base-16 numbers.
  EXPECT_EQ(std::stoi(m[1]), st.wYear - 2000);
  EXPECT_EQ(std::stoul(m[7], nullptr, 16), GetCurrentProcessId());
  EXPECT_EQ(std::stoul(m[8], nullptr, 16), GetCurrentThreadId());
}

TEST_F(DebugLogTest, TextIsCutAfter2047Bytes) {
  SetDebugLogFolder(folder().c_str());
  std::string big(3000, 'x');
  // A cycling alphabet makes the exact cut point visible in the comparison.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  DebugLog("%s", big.c_str());
  std::string log = vstest::ReadFile(dir.file("RorAZevo.Log"));
  // The text runs from after "] " up to the closing CR LF, so its length must be exactly 2047, the
  // first 2047 of the 3000 bytes.
  size_t start = log.find("] ") + 2;
  ASSERT_GE(log.size(), start + 2);
  EXPECT_EQ(log.substr(start, log.size() - start - 2), big.substr(0, 2047));
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
}

TEST_F(DebugLogTest, FolderWithoutTrailingSeparatorPrefixesTheFileName) {
  // With no trailing separator, the log file name is appended straight to "work".
  std::string prefix = dir.file("work");
  SetDebugLogFolder(prefix.c_str());
  DebugLog("x");
  EXPECT_TRUE(vstest::Exists(prefix + "RorAZevo.Log"));
}

TEST_F(DebugLogTest, MissingFoldersAreCreatedOnTheFirstLine) {
  // The folder's last element in the code page, and as it is named on disk. ソ and 表 end in
  // the byte 0x5C, which must not end the element.
  const struct {
    std::string ansi, disk;
  } cases[] = {
      {"c\x83\x5C\x95\x5C", "cソ表"},
      {"\x90\xbf\x8b\x81\x8f\x91", "請求書"},
      {"\xbe\xb2\xb7\xad\xb3\x81\x60", "ｾｲｷｭｳ～"},
      {"c", "c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.disk);
    // Each case starts with the whole a/ tree missing, so every element has to be created.
    std::filesystem::remove_all(dir.file("a"));
    SetDebugLogFolder(dir.file("a/b/" + c.ansi + "/").c_str());
    DebugLog("first");
    EXPECT_NE(vstest::ReadFile(dir.file("a/b/" + c.disk + "/RorAZevo.Log")).find("] first\r\n"), std::string::npos);
    std::vector<std::string> made;
    for (const auto& e : std::filesystem::directory_iterator(dir.file("a/b"))) made.push_back(e.path().filename());
    // Exactly one folder under a/b shows that a trail byte 0x5C was not taken as a separator that
    // splits the name.
    EXPECT_EQ(made, std::vector<std::string>{c.disk});
  }
}

TEST_F(DebugLogTest, RotatesAtTenMegabytesAfterTheLineThatReachesIt) {
  SetDebugLogFolder(folder().c_str());
  vstest::WriteFile(dir.file("ActvXTest_o.Log"), "older");
  // 10 MiB minus 100 bytes, plus a 120-byte text and its header, passes the limit with this line.
  vstest::WriteFile(dir.file("RorAZevo.Log"), std::string(10 * 1024 * 1024 - 100, 'z'));
  DebugLog("%s", std::string(120, 'y').c_str());
  // The line is written first and then the file is renamed over the earlier rotated file, whose
  // "older" content is gone.
  EXPECT_FALSE(vstest::Exists(dir.file("RorAZevo.Log")));
  std::string old = vstest::ReadFile(dir.file("ActvXTest_o.Log"));
  EXPECT_GE(old.size(), 10u * 1024 * 1024);
  // The rotated file starts with the 'z' prefill and ends with the whole 120-character line and
  // its CR LF.
  EXPECT_EQ(old.find_first_not_of('z'), 10u * 1024 * 1024 - 100);
  EXPECT_EQ(old.substr(old.size() - 122), std::string(120, 'y') + "\r\n");

  // The next line starts a new file that holds only that line.
  DebugLog("next");
  std::string fresh = vstest::ReadFile(dir.file("RorAZevo.Log"));
  EXPECT_NE(fresh.find("] next\r\n"), std::string::npos);
  EXPECT_EQ(Lines(fresh).size(), 1u);
}

TEST_F(DebugLogTest, BelowTheLimitNothingMoves) {
  SetDebugLogFolder(folder().c_str());
  // 200 bytes of headroom is more than the header, "short" and CR LF take together, so the file
  // stays below the limit.
  vstest::WriteFile(dir.file("RorAZevo.Log"), std::string(10 * 1024 * 1024 - 200, 'z'));
  DebugLog("short");
  EXPECT_FALSE(vstest::Exists(dir.file("ActvXTest_o.Log")));
}

TEST_F(DebugLogTest, LinesFromManyThreadsNeverInterleave) {
  SetDebugLogFolder(folder().c_str());
  // 8 threads each write 150 lines of over 300 bytes, so a line torn by another thread would break
  // the pattern below.
  constexpr int kThreads = 8, kLines = 150;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      std::string payload(300, static_cast<char>('A' + t));
      for (int i = 0; i < kLines; ++i) DebugLog("T%d %s %d", t, payload.c_str(), i);
    });
  for (auto& th : threads) th.join();
  auto lines = Lines(vstest::ReadFile(dir.file("RorAZevo.Log")));
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
  // A line must carry 300 copies of a single letter; the second check ties that letter to the
  // thread number in the same line.
  std::regex shape(R"(^\S+ \S+ [0-9a-f]+:[0-9a-f]+\] T(\d) ([A-H]{300}) (\d+)$)");
  std::vector<int> count(kThreads);
  for (const auto& l : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, shape)) << l.substr(0, 80);
    int t = std::stoi(m[1]);
    EXPECT_EQ(m[2].str(), std::string(300, static_cast<char>('A' + t)));
    count[t]++;
  }
  for (int c : count) EXPECT_EQ(c, kLines);
}

TEST_F(DebugLogTest, LogFileIsPrivateToTheUser) {
  SetDebugLogFolder(folder().c_str());
  DebugLog("id");
  struct stat st {};
  ASSERT_EQ(stat(dir.file("RorAZevo.Log").c_str(), &st), 0);
  // Only the owner may read and write the log file (0600).
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(CreateFolderPathTest, CreatesEveryMissingElement) {
  vstest::TempDir dir;
  // 0 means success; a trailing '/' in the next call is accepted too.
  ASSERT_EQ(CreateFolderAll(dir.file("a").c_str()), 0);
  EXPECT_EQ(CreateFolderAll((dir.file("a/b/c") + "/").c_str()), 0);
  EXPECT_TRUE(vstest::Exists(dir.file("a/b/c")));
  // With the flag 0 only the folder part is made.
  EXPECT_EQ(CreateFolderForFile(dir.file("x/y/file.txt").c_str()), 0);
  EXPECT_TRUE(vstest::Exists(dir.file("x/y")));
  EXPECT_FALSE(vstest::Exists(dir.file("x/y/file.txt")));
  // Blanks and quotes around the path are dropped.
  EXPECT_EQ(CreateFolderAll(("  \"" + dir.file("q") + "\" ").c_str()), 0);
  EXPECT_TRUE(vstest::Exists(dir.file("q")));
}

TEST(CreateFolderPathTest, FailsForTooLongPathsAndBlockedElements) {
  vstest::TempDir dir;
  std::string longPath = dir.path() + "/" + std::string(300, 'n');
  // A 300-character element fails with 1.
  EXPECT_EQ(CreateFolderAll(longPath.c_str()), 1);
  vstest::WriteFile(dir.file("file"), "x");
  // An element that exists as a regular file blocks the folders below it and also yields 1.
  EXPECT_EQ(CreateFolderAll(dir.file("file/sub").c_str()), 1);
}

TEST(ChangeTrackTest, ReportsChangesAndCountsRepeats) {
  ChangeTrack t{};
  // The zeroed track holds 0, so 5 is a change (1); the same value again returns 0 and counts one
  // repeat.
  EXPECT_EQ(CheckValueChange(&t, 2, 5), 1);
  EXPECT_EQ(CheckValueChange(&t, 2, 5), 0);
  EXPECT_EQ(t.repeat[2], 1);
  // On a change, the previous value and its repeat count are saved and the repeat count starts
  // again at 0.
  EXPECT_EQ(CheckValueChange(&t, 2, 7), 1);
  EXPECT_EQ(t.prevValue[2], 5);
  EXPECT_EQ(t.prevRepeat[2], 1);
  EXPECT_EQ(t.repeat[2], 0);
  EXPECT_EQ(t.value[2], 7);
  ChangeTrack before = t;
  // Indexes 10 and -1 return 0, and the byte comparison proves nothing in the track was touched.
  EXPECT_EQ(CheckValueChange(&t, 10, 1), 0);
  EXPECT_EQ(CheckValueChange(&t, -1, 1), 0);
  EXPECT_EQ(memcmp(&before, &t, sizeof(t)), 0);
}

TEST(TimeTextTest, FormsOfOneFixedInstant) {
  // SYSTEMTIME order is year, month, day of week, day, hour, minute, second, milliseconds:
  // 2024-03-05 00:07:02 UTC, which is 9:07:02 at the +540-minute offset.
  SYSTEMTIME utc{2024, 3, 0, 5, 0, 7, 2, 0};
  plat::SetFixedTime(&utc, 9 * 60);  // local 9:07:02
  char a[32], b[32], c[32], stamp[32], text[32];
  EXPECT_EQ(GetNowTimeStr(a), 0);
  EXPECT_EQ(GetNowTimeStrFull(b), 0);
  EXPECT_EQ(GetNowTimeStrLog(c), 0);
  EXPECT_EQ(GetNowTimeStamp(stamp, text), 0);
  // Null output buffers return 1.
  EXPECT_EQ(GetNowTimeStamp(nullptr, nullptr), 1);
  EXPECT_EQ(GetNowTimeStr(nullptr), 1);
  FILETIME ft;
  SystemTimeToFileTime(&utc, &ft);
  char f[32];
  // The file time is built from the UTC instant, yet the text shows 9:7:2, so FileTimeToStr gives
  // local time.
  FileTimeToStr(&ft, f);
  // The fixed clock is cleared before any check, so no later test sees it.
  plat::SetFixedTime(nullptr, 0);
  EXPECT_STREQ(a, "2024/3/5 9:7:2");
  EXPECT_STREQ(b, "2024-3-5 9:7:2");
  EXPECT_STREQ(c, "24-3-5 9:7:2");
  // Only the stamp pads its fields to two digits, giving 14 digits; the other forms leave them
  // unpadded.
  EXPECT_STREQ(stamp, "20240305090702");
  EXPECT_STREQ(text, "2024-3-5 9:7:2");
  EXPECT_STREQ(f, "2024-3-5 9:7:2");
}

// A block grown by reallocation past 1 MiB leaves the heap: its bytes must survive every step
// (in place, past its reserved room, shrinking), the balance must follow the sizes asked, and a
// freed one reused for the next growing block must come back with room for it.
TEST(MemTrackTest, LargeGrowingBlocksKeepTheirBytes) {
  // The i >> 13 term makes the pattern depend on the position, so bytes shifted by a move would no
  // longer match.
  auto fill = [](unsigned char* p, size_t from, size_t to) {
    for (size_t i = from; i < to; i++) p[i] = (unsigned char)(i * 7 + (i >> 13));
  };
  auto same = [](const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; i++) {
      if (p[i] != (unsigned char)(i * 7 + (i >> 13))) return false;
    }
    return true;
  };
  g_MemCountOn = 1;
  for (int round = 0; round < 2; round++) {  // the second round takes the first one's spare
    SCOPED_TRACE(round);
    MemCountReset();
    size_t size = 1000;
    auto* p = (unsigned char*)MemAlloc(size, "test");
    ASSERT_NE(p, nullptr);
    fill(p, 0, size);
    // The block grows to 1, 3, 15 and 40 MiB; for these sizes the balance equals the requested
    // size exactly.
    for (size_t next : {size_t(1) << 20, size_t(3) << 20, size_t(15) << 20, size_t(40) << 20}) {
      p = (unsigned char*)MemRealloc(p, next, "test");
      ASSERT_NE(p, nullptr);
      ASSERT_TRUE(same(p, size)) << next;
      EXPECT_EQ(g_MemCount.load(), (int)next);
      fill(p, size, next);
      size = next;
    }
    EXPECT_EQ(MemRealloc(p, SIZE_MAX / 2, "huge"), nullptr);  // refused, the block kept
    // Shrinking to 2 MiB keeps the first 2 MiB of the pattern, and the balance drops to match.
    p = (unsigned char*)MemRealloc(p, 2 << 20, "test");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(same(p, 2 << 20));
    EXPECT_EQ(g_MemCount.load(), 2 << 20);
    MemFree(p, "test");
    EXPECT_EQ(g_MemCount.load(), 0);
  }
  g_MemCountOn = 0;
}

TEST(MemTrackTest, BalanceFollowsUsableSizes) {
  g_MemCountOn = 1;
  MemCountReset();
  void* p = MemAlloc(100, "test");
  ASSERT_NE(p, nullptr);
  int afterAlloc = g_MemCount;
  // Small blocks are counted by their usable size, so the balance may exceed the 100 bytes asked
  // for.
  EXPECT_GE(afterAlloc, 100);
  p = MemRealloc(p, 5000, "test");
  ASSERT_NE(p, nullptr);
  EXPECT_GE(g_MemCount.load(), 5000);
  MemFree(p, "test");
  EXPECT_EQ(g_MemCount.load(), 0);

  void* q = MemRealloc(nullptr, 10, "test");  // like MemAlloc
  ASSERT_NE(q, nullptr);
  EXPECT_GE(g_MemCount.load(), 10);
  EXPECT_EQ(MemRealloc(q, 0, "test"), nullptr);  // frees once
  EXPECT_EQ(g_MemCount.load(), 0);
  // Freeing null leaves the balance as it is.
  MemFree(nullptr, "test");
  EXPECT_EQ(g_MemCount.load(), 0);

  // With counting off, an allocation and its free move nothing, and a huge request still returns
  // null.
  g_MemCountOn = 0;
  void* r = MemAlloc(64, "test");
  MemFree(r, "test");
  EXPECT_EQ(g_MemCount.load(), 0);
  EXPECT_EQ(MemAlloc(SIZE_MAX / 2, "huge"), nullptr);
}

}  // namespace
