// FindFirstFileA: Windows wildcard matching over a real folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport.h"
#include "windows.h"

namespace {

// Every name the pattern finds, in listing order; "!<error>" when FindFirstFileA fails.
std::string Find(const std::string& pattern) {
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA(pattern.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return "!" + std::to_string(GetLastError());
  std::string names;
  do {
    names += names.empty() ? "" : " ";
    names += data.cFileName;
  } while (FindNextFileA(h, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(h));
  return names;
}

class FindFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ソ (83 5C) and ヂ (83 61) are on disk in UTF-8, as the file calls name them. The names
    // that the code page cannot hold (〜, an emoji) and one that is no UTF-8 are never listed.
    for (const char* name : {"RorAZevo.Log", "ActvXTest_o.Log", "readme", "a.txt", "ab.txt", "x.tar.gz",
                             "ソ.dat", "ヂ.txt", "〜.txt", "\U0001F600.dat", "\x83\x5C.bin"}) {
      vstest::WriteFile(dir_.file(name), "12345");
    }
    CreateDirectoryA(dir_.file("sub").c_str(), nullptr);
  }
  std::string P(const std::string& pattern) { return dir_.path() + "/" + pattern; }
  vstest::TempDir dir_;
};

TEST_F(FindFileTest, PatternsMatchAsOnWindows) {
  const struct {
    const char* pattern;
    const char* found;
  } cases[] = {
      {"*.*", ". .. a.txt ab.txt ActvXTest_o.Log readme RorAZevo.Log sub x.tar.gz \x83\x61.txt \x83\x5C.dat"},
      {"*", ". .. a.txt ab.txt ActvXTest_o.Log readme RorAZevo.Log sub x.tar.gz \x83\x61.txt \x83\x5C.dat"},
      {"*.LOG", "ActvXTest_o.Log RorAZevo.Log"},  // without regard to case
      {"rorazevo.log*", "RorAZevo.Log"},
      {"?.txt", "a.txt \x83\x61.txt"},  // a double-byte character is one character
      {"a?.txt", "a.txt ab.txt"},  // '?' may match nothing before a dot
      {"*.", ". .. readme sub"},  // names without an extension
      {"*.gz", "x.tar.gz"},
      {"x.*", "x.tar.gz"},
      {"?.dat", "\x83\x5C.dat"},  // a double-byte character is one character
      {"\x83\x41*", "!2"},       // ア: its trail byte is no letter to fold onto ヂ's
      {"*.none", "!2"},
      {"readme", "readme"},  // no wildcard: that very entry
      {"sub", "sub"},        // a folder too
      {"README", "!2"},      // exact names are the file system's names
      {"missing", "!2"},
      {"", "!2"},
  };
  for (const auto& c : cases) EXPECT_EQ(Find(P(c.pattern)), c.found) << c.pattern;
}

TEST_F(FindFileTest, EntryDataAndErrors) {
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA(P("readme").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_GT(data.ftLastWriteTime.dwHighDateTime, 0x01D00000u);
  FindClose(h);
  h = FindFirstFileA(P("su?").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  FindClose(h);

  EXPECT_EQ(Find(P("nofolder/*.*")), "!3");
  EXPECT_EQ(Find(P("nofolder/x")), "!3");
  EXPECT_EQ(Find(P("sub/*.txt")), "!2");
  EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}

TEST_F(FindFileTest, EntriesRemovedDuringTheListingAreSkipped) {
  // The log transfer lists a folder and deletes entries as it goes.
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA(P("*.Log").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "ActvXTest_o.Log");
  EXPECT_TRUE(DeleteFileA(P("RorAZevo.Log").c_str()));
  EXPECT_FALSE(FindNextFileA(h, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  FindClose(h);
}

TEST_F(FindFileTest, OverlongNamesAreSkipped) {
  std::string longname(255, 'n');  // fits the file system, and cFileName
  vstest::WriteFile(dir_.file(longname), "");
  EXPECT_EQ(Find(P("nnn*")), longname);
}

}  // namespace
