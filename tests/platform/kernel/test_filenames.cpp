// File names through the file and folder calls: a name in the code page is the same characters
// in UTF-8 on disk and comes back as the same bytes; a name the code page cannot hold is never
// handed out altered.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform.h"
#include "shellapi.h"
#include "testsupport.h"
#include "windows.h"

namespace {

struct Name {
  const char* what;
  std::string ansi;  // as the system holds it (code page 932)
  std::string disk;  // as the file system names it (UTF-8)
};

// The names every call is taken through. ソ and 表 end in the byte 0x5C.
const Name kNames[] = {
    {"kanji", "\x90\xbf\x8b\x81\x8f\x91", "請求書"},
    {"half-width kana", "\xbe\xb2\xb7\xad\xb3", "ｾｲｷｭｳ"},
    {"trail byte 0x5C", "\x83\x5c\x95\x5c", "ソ表"},
    {"fullwidth tilde", "\x81\x60", "～"},
    {"plain", "plain", "plain"},
};

// The entries of a folder as the file system names them, sorted.
std::vector<std::string> OnDisk(const std::string& folder) {
  std::vector<std::string> out;
  DIR* d = opendir(folder.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") out.push_back(n);
  }
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

// Every name a pattern lists, without "." and "..".
std::vector<std::string> Listed(const std::string& pattern) {
  std::vector<std::string> out;
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA(pattern.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    std::string n = data.cFileName;
    if (n != "." && n != "..") out.push_back(n);
  } while (FindNextFileA(h, &data));
  FindClose(h);
  std::sort(out.begin(), out.end());
  return out;
}

std::string ReadAll(const std::string& ansi) {
  HANDLE h = CreateFileA(ansi.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<cannot open>";
  char buf[256];
  DWORD n = 0;
  ReadFile(h, buf, sizeof buf, &n, nullptr);
  CloseHandle(h);
  return std::string(buf, n);
}

TEST(FileNames, EachCallNamesTheFileByItsCharactersOnDisk) {
  for (const Name& n : kNames) {
    SCOPED_TRACE(n.what);
    vstest::TempDir dir;
    const std::string top = dir.path() + "/";  // ASCII: the same in both forms
    const std::string folder = top + n.ansi, disk_folder = top + n.disk;

    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_EQ(OnDisk(dir.path()), std::vector<std::string>{n.disk});
    EXPECT_EQ(GetFileAttributesA(folder.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));

    const std::string file = folder + "/" + n.ansi + ".txt";
    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, "data", 4, &written, nullptr));
    CloseHandle(h);
    EXPECT_EQ(vstest::ReadFile(disk_folder + "/" + n.disk + ".txt"), "data");
    EXPECT_EQ(ReadAll(file), "data");

    // A listing, wild or exact, gives the code page's bytes back.
    EXPECT_EQ(Listed(folder + "/*.*"), std::vector<std::string>{n.ansi + ".txt"});
    EXPECT_EQ(Listed(file), std::vector<std::string>{n.ansi + ".txt"});

    const std::string copy = folder + "/c" + n.ansi, moved = folder + "/m" + n.ansi;
    EXPECT_TRUE(CopyFileA(file.c_str(), copy.c_str(), TRUE));
    EXPECT_TRUE(MoveFileExA(copy.c_str(), moved.c_str(), 0));
    EXPECT_TRUE(SetFileAttributesA(moved.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(OnDisk(disk_folder), (std::vector<std::string>{"m" + n.disk, n.disk + ".txt"}));
    EXPECT_TRUE(SetFileAttributesA(moved.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileA(moved.c_str()));

    // The shell's tree operations take the same names (lists ended by a second zero).
    const std::string from = folder + '\0', to = top + "t" + n.ansi + '\0';
    SHFILEOPSTRUCTA op{};
    op.wFunc = FO_COPY;
    op.pFrom = from.c_str();
    op.pTo = to.c_str();
    op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
    EXPECT_EQ(SHFileOperationA(&op), 0);
    EXPECT_EQ(vstest::ReadFile(top + "t" + n.disk + "/" + n.disk + ".txt"), "data");
    op.wFunc = FO_DELETE;
    op.pFrom = to.c_str();
    op.pTo = nullptr;
    EXPECT_EQ(SHFileOperationA(&op), 0);

    // The folder queries give it back in the code page.
    char buf[MAX_PATH];
    char* old = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(disk_folder.c_str()), 0);
    EXPECT_EQ(GetCurrentDirectoryA(sizeof buf, buf), folder.size());
    EXPECT_EQ(std::string(buf), folder);
    ASSERT_EQ(chdir(old), 0);
    free(old);
    {
      vstest::ScopedEnv tmp("TMPDIR", disk_folder);
      EXPECT_EQ(GetTempPathA(sizeof buf, buf), folder.size() + 1);
      EXPECT_EQ(std::string(buf), folder + "/");
    }

    EXPECT_TRUE(DeleteFileA(file.c_str()));
    EXPECT_TRUE(RemoveDirectoryA(folder.c_str()));
    EXPECT_EQ(OnDisk(dir.path()), std::vector<std::string>{});
  }
}

TEST(FileNames, NamesTheCodePageCannotHoldAreNeverHandedOutAltered) {
  vstest::TempDir dir;
  // U+301C, an emoji, U+00A5, and a name that is no UTF-8 at all (Shift-JIS bytes of ソ).
  for (const char* name : {"x\u301c.txt", "x\U0001F600.txt", "x\u00a5.txt", "x\x83\x5c.txt", "x.txt"})
    vstest::WriteFile(dir.file(name), "1");
  EXPECT_EQ(Listed(dir.file("*.*")), std::vector<std::string>{"x.txt"});
  EXPECT_EQ(Listed(dir.file("x?.txt")), std::vector<std::string>{"x.txt"});  // '?' may match nothing

  // A folder query that would have to give such a name fails plainly.
  const std::string odd = dir.file("w\u301c");
  ASSERT_EQ(mkdir(odd.c_str(), 0700), 0);
  char buf[MAX_PATH] = "untouched";
  {
    vstest::ScopedEnv tmp("TMPDIR", odd);
    SetLastError(0);
    EXPECT_EQ(GetTempPathA(sizeof buf, buf), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  }
  char* old = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(odd.c_str()), 0);
  EXPECT_EQ(GetCurrentDirectoryA(sizeof buf, buf), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  ASSERT_EQ(chdir(old), 0);
  free(old);
  EXPECT_STREQ(buf, "untouched");

  // Code-page text that is no text (an undefined code, a lead byte alone) names no file.
  for (const char* bad : {"\x85\x40", "a\x83"}) {
    SCOPED_TRACE(bad);
    std::string path = dir.file(bad);
    EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
    EXPECT_FALSE(CreateDirectoryA(path.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
  }
  EXPECT_EQ(OnDisk(dir.path()).size(), 6u);  // the five files and the folder, nothing more
}

TEST(FileNames, WideFolderNamesReachTheDiskExactly) {
  vstest::TempDir dir;
  std::u16string base(dir.path().begin(), dir.path().end());
  // A wide name holds what the code page lacks: 〜, an emoji, ¥.
  ASSERT_TRUE(CreateDirectoryW((base + u"/\u8a3c\u301c\U0001F600\u00a5").c_str(), nullptr));
  EXPECT_TRUE(vstest::Exists(dir.file("証〜😀¥")));
  const char16_t lone[] = {u'/', 0xD800, u'x', 0};
  EXPECT_FALSE(CreateDirectoryW((base + lone).c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
  EXPECT_EQ(OnDisk(dir.path()), std::vector<std::string>{"証〜😀¥"});
}

TEST(FileNames, OpeningTheLinkItselfNeverWritesThroughIt) {
  vstest::TempDir dir;
  vstest::WriteFile(dir.file("target"), "keep");
  ASSERT_EQ(symlink(dir.file("target").c_str(), dir.file("link").c_str()), 0);
  for (DWORD disposition : {CREATE_ALWAYS, OPEN_ALWAYS, OPEN_EXISTING, TRUNCATE_EXISTING}) {
    SCOPED_TRACE(disposition);
    HANDLE h = CreateFileA(dir.file("link").c_str(), GENERIC_WRITE, 0, nullptr, disposition,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  EXPECT_EQ(vstest::ReadFile(dir.file("target")), "keep");
  HANDLE h = CreateFileA(dir.file("plain").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

}  // namespace
