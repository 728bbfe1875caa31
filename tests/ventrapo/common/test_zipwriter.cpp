// The zip archive writer: archives that unzip accepts and that read back field by field, the
// sync flush counted across entries, entries left out, a stop, and the failures that must leave
// no archive behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "testsupport.h"
#include "zipread.h"
#include "zipwriter.h"

namespace {

struct Table {
  char files[ZIP_MAX_FILES][MAX_PATH];
  Table() { memset(files, 0, sizeof(files)); }
  void Set(int i, const std::string& path) { snprintf(files[i], MAX_PATH, "%s", path.c_str()); }
};

// unzip's test of every entry; its output when it fails.
std::string UnzipTest(const std::string& archive) {
  std::string cmd = "unzip -t '" + archive + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[512];
  while (p && fgets(buf, sizeof(buf), p)) out += buf;
  int rc = p ? pclose(p) : -1;
  return rc == 0 ? "" : "unzip -t failed:\n" + out;
}

// Text that deflate shrinks but that still takes several blocks.
std::string Sample(size_t n, unsigned seed) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; i++) {
    seed = seed * 1103515245u + 12345u;
    s[i] = "abcdefgh \r\n"[(seed >> 16) % 11];
  }
  return s;
}

bool HasSyncFlushMark(const std::string& deflated) {
  return deflated.find(std::string("\x00\x00\xFF\xFF", 4)) != std::string::npos;
}

TEST(ZipWriter, ArchiveReadsBackWholeInInputOrder) {
  vstest::TempDir d;
  std::string big = Sample(300000, 7);
  vstest::WriteFile(d.file("RorAZevo.Log"), big);
  vstest::WriteFile(d.file("empty.log"), "");
  vstest::WriteFile(d.file("later.log"), "never packed");
  // A known modification time: 2024-03-05 09:07:42 local time.
  struct tm tm{};
  tm.tm_year = 124, tm.tm_mon = 2, tm.tm_mday = 5, tm.tm_hour = 9, tm.tm_min = 7, tm.tm_sec = 42, tm.tm_isdst = -1;
  struct utimbuf ut{mktime(&tm), mktime(&tm)};
  ASSERT_EQ(utime(d.file("RorAZevo.Log").c_str(), &ut), 0);

  Table t;
  t.Set(0, d.file("RorAZevo.Log"));
  t.Set(1, d.file("empty.log"));
  t.Set(3, d.file("later.log"));  // after the empty third path: not packed
  EXPECT_EQ(ZipCountFiles(t.files), 2);
  std::string zip = d.file("out.zip");
  ASSERT_EQ(ZipCreateArchive(zip.c_str(), t.files, nullptr), 1);

  EXPECT_EQ(UnzipTest(zip), "");
  ziptest::Archive a = ziptest::Read(vstest::ReadFile(zip));
  ASSERT_EQ(a.error, "");
  ASSERT_EQ(a.entries.size(), 2u);
  EXPECT_EQ(a.entries[0].name, "RorAZevo.Log");
  EXPECT_EQ(a.entries[0].data, big);
  EXPECT_LT(a.entries[0].compressedSize, big.size());
  EXPECT_EQ(a.entries[0].date, ((2024 - 1980) << 9) | (3 << 5) | 5);
  EXPECT_EQ(a.entries[0].time, (9 << 11) | (7 << 5) | 21);
  // An empty file: size 0, CRC 0 and the two bytes of an empty final block.
  EXPECT_EQ(a.entries[1].name, "empty.log");
  EXPECT_EQ(a.entries[1].size, 0u);
  EXPECT_EQ(a.entries[1].crc, 0u);
  EXPECT_EQ(a.entries[1].compressed, std::string("\x03\x00", 2));
}

TEST(ZipWriter, SyncFlushFollowsTheByteCountAcrossEntries) {
  vstest::TempDir d;
  // Exactly 1 MiB reaches the count without passing it: no flush in the first entry. The
  // second entry's first read passes it.
  vstest::WriteFile(d.file("a"), std::string(1048576, 'x'));
  vstest::WriteFile(d.file("b"), std::string(40000, 'y'));
  Table t;
  t.Set(0, d.file("a"));
  t.Set(1, d.file("b"));
  std::string zip = d.file("f.zip");
  ASSERT_EQ(ZipCreateArchive(zip.c_str(), t.files, nullptr), 1);
  EXPECT_EQ(UnzipTest(zip), "");
  ziptest::Archive a = ziptest::Read(vstest::ReadFile(zip));
  ASSERT_EQ(a.error, "");
  ASSERT_EQ(a.entries.size(), 2u);
  EXPECT_FALSE(HasSyncFlushMark(a.entries[0].compressed));
  EXPECT_TRUE(HasSyncFlushMark(a.entries[1].compressed));
  EXPECT_EQ(a.entries[1].data, std::string(40000, 'y'));
}

TEST(ZipWriter, NamePartIsTheTextAfterTheLastSingleByteSeparator) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"C:\\work\\RorAZevo.Log", "RorAZevo.Log"},
      {"/tmp/w/ActvXTest_o.Log", "ActvXTest_o.Log"},
      {"RorAZevo.Log", "RorAZevo.Log"},
      {"C:\\dir/mixed\\x.log", "x.log"},
      {"C:\\\x83\x5C", "\x83\x5C"},                // ソ ends in 0x5C: not a separator
      {"C:\\\x83\x5C\\a.log", "a.log"},
      {"\x83\x5C\x83\x5C", "\x83\x5C\x83\x5C"},
      {"C:\\work\\", ""},
  };
  for (const auto& c : cases) EXPECT_STREQ(ZipFileNamePart(c.path), c.name) << c.path;
}

TEST(ZipWriter, UnopenableEntriesAreLeftOutAndReported) {
  vstest::TempDir d;
  vstest::WriteFile(d.file("ok.log"), "line\r\n");
  mkdir(d.file("folder.log").c_str(), 0700);
  Table t;
  t.Set(0, d.file("missing.log"));
  t.Set(1, d.file("ok.log"));
  t.Set(2, d.file("folder.log"));
  static std::vector<std::string> events;
  events.clear();
  auto record = [](int ev, const char* path, int i, int n) {
    events.push_back(std::to_string(ev) + ":" + std::to_string(i) + "/" + std::to_string(n));
    return 1;
  };
  std::string zip = d.file("o.zip");
  ASSERT_EQ(ZipCreateArchive(zip.c_str(), t.files, record), 1);
  EXPECT_EQ(events, (std::vector<std::string>{"100:0/3", "300:0/3", "100:1/3", "200:1/3", "100:2/3", "300:2/3"}));
  ziptest::Archive a = ziptest::Read(vstest::ReadFile(zip));
  ASSERT_EQ(a.error, "");
  ASSERT_EQ(a.entries.size(), 1u);
  EXPECT_EQ(a.entries[0].name, "ok.log");
  EXPECT_EQ(UnzipTest(zip), "");

  // Nothing to open: an archive of the end record alone, still a finished archive.
  Table none;
  none.Set(0, d.file("missing.log"));
  ASSERT_EQ(ZipCreateArchive(zip.c_str(), none.files, nullptr), 1);
  std::string bytes = vstest::ReadFile(zip);
  EXPECT_EQ(bytes.size(), 22u);
  EXPECT_EQ(ziptest::Read(bytes).error, "");
}

TEST(ZipWriter, AStopKeepsTheEntriesWrittenSoFarReadable) {
  vstest::TempDir d;
  vstest::WriteFile(d.file("1.log"), "first");
  vstest::WriteFile(d.file("2.log"), "second");
  Table t;
  t.Set(0, d.file("1.log"));
  t.Set(1, d.file("2.log"));
  auto stopAtSecond = [](int ev, const char*, int i, int) { return (ev == ZIP_EVENT_OPEN && i == 1) ? 0 : 1; };
  std::string zip = d.file("s.zip");
  EXPECT_EQ(ZipCreateArchive(zip.c_str(), t.files, stopAtSecond), 0);
  ziptest::Archive a = ziptest::Read(vstest::ReadFile(zip));
  ASSERT_EQ(a.error, "");
  ASSERT_EQ(a.entries.size(), 1u);
  EXPECT_EQ(a.entries[0].data, "first");
}

// A file that yields more than the size it had when it was opened, as a log that other threads
// append to does: the kernel's status file reports size 0 and reads as a page of text. The
// entry holds what the size promised, and its header agrees with its data.
TEST(ZipWriter, AnEntryHoldsNoMoreThanTheSizeTakenAtOpening) {
  vstest::TempDir d;
  Table t;
  t.Set(0, "/proc/self/status");
  std::string zip = d.file("g.zip");
  ASSERT_EQ(ZipCreateArchive(zip.c_str(), t.files, nullptr), 1);
  ziptest::Archive a = ziptest::Read(vstest::ReadFile(zip));
  ASSERT_EQ(a.error, "");
  ASSERT_EQ(a.entries.size(), 1u);
  EXPECT_EQ(a.entries[0].name, "status");
  EXPECT_EQ(a.entries[0].size, 0u);
  EXPECT_EQ(UnzipTest(zip), "");
}

TEST(ZipWriter, AnArchiveThatCannotBeCreatedIsReportedAndNothingIsWritten) {
  vstest::TempDir d;
  vstest::WriteFile(d.file("a.log"), "x");
  Table t;
  t.Set(0, d.file("a.log"));
  std::string zip = d.file("no/such/folder.zip");
  testing::internal::CaptureStdout();
  EXPECT_EQ(ZipCreateArchive(zip.c_str(), t.files, nullptr), 0);
  // "ZIPファイルを作成できません！" in Shift-JIS.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ZIP\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x8D\xEC\x90\xAC\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1"
            "\x81\x49\n");
  EXPECT_FALSE(vstest::Exists(zip));
}

// A disk that fills while the archive is written: the failure result, and no partial archive
// left to pass for a finished one. The file size limit makes the disk "full" after 64 KiB, in a
// child process so that the limit touches nothing else.
TEST(ZipWriter, AFailingWriteRemovesThePartialArchive) {
  vstest::TempDir d;
  vstest::WriteFile(d.file("a.log"), Sample(1 << 20, 3));
  std::string zip = d.file("full.zip");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl{65536, 65536};
    setrlimit(RLIMIT_FSIZE, &rl);
    Table t;
    t.Set(0, d.file("a.log"));
    _exit(ZipCreateArchive(zip.c_str(), t.files, nullptr) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the writer reported a finished archive";
  EXPECT_FALSE(vstest::Exists(zip));
}

// A file of 4 GiB or more does not fit the archive's 32-bit sizes: refused, not cut to the low
// 32 bits of its size. A sparse file, so nothing of it is ever written or read.
TEST(ZipWriter, AFileTooLargeForTheFormatFailsTheArchive) {
  vstest::TempDir d;
  std::string big = d.file("big.log");
  vstest::WriteFile(big, "");
  ASSERT_EQ(truncate(big.c_str(), (off_t)0x100000010LL), 0);
  Table t;
  t.Set(0, big);
  std::string zip = d.file("big.zip");
  EXPECT_EQ(ZipCreateArchive(zip.c_str(), t.files, nullptr), 0);
  EXPECT_FALSE(vstest::Exists(zip));
}

}  // namespace
