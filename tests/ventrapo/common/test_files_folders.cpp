// File and folder helpers: whole files, sizes, joining, shell operations on trees, path texts,
// and Japanese names, among them names whose last byte 0x5C is the second byte of ソ (83 5C).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "debuglog.h"
#include "fileio.h"
#include "folderw.h"
#include "widefile.h"
#include "pathutil.h"
#include "shellfile.h"
#include "testsupport.h"

namespace {

const std::string kSo = "\x83\x5C";  // ソ in Shift-JIS

// True only for an existing directory.
bool IsDir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(FileIo, SizesOfMissingAndPresentFiles) {
  vstest::TempDir d;
  // A missing file has length 0. The 64-bit form returns 1 for it and overwrites the preset 77
  // with 0.
  EXPECT_EQ(GetFileLength(d.file("none").c_str()), 0u);
  uint64_t size = 77;
  EXPECT_EQ(GetFileLength64(d.file("none").c_str(), &size), 1);
  EXPECT_EQ(size, 0u);
  vstest::WriteFile(d.file("f"), std::string(1234, 'a'));
  EXPECT_EQ(GetFileLength(d.file("f").c_str()), 1234u);
  EXPECT_EQ(GetFileLength64(d.file("f").c_str(), &size), 0);
  EXPECT_EQ(size, 1234u);
}

TEST(FileIo, AppendFileLimitedRefusesAtTheLimit) {
  vstest::TempDir d;
  std::string f = d.file("log");
  vstest::WriteFile(f, std::string(100, 'a'));
  // At a size of 100 and a limit of 100, nothing is appended and 2 is returned; a limit of 101
  // appends, and a missing file is created.
  EXPECT_EQ(AppendFileLimited(f.c_str(), "more", 100), 2);
  EXPECT_EQ(vstest::ReadFile(f).size(), 100u);
  EXPECT_EQ(AppendFileLimited(f.c_str(), "more", 101), 0);
  EXPECT_EQ(vstest::ReadFile(f).size(), 104u);
  std::string g = d.file("new");
  EXPECT_EQ(AppendFileLimited(g.c_str(), "x", 100), 0);
  EXPECT_EQ(vstest::ReadFile(g), "x");
}

TEST(FileIo, ReadAndWriteWholeFiles) {
  vstest::TempDir d;
  std::string f = d.file("t");
  EXPECT_EQ(WriteFileText(f.c_str(), "first version"), 0);
  // The second write truncates the file to "short".
  EXPECT_EQ(WriteFileText(f.c_str(), "short"), 0);  // truncates
  EXPECT_EQ(vstest::ReadFile(f), "short");

  std::string big(2000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  vstest::WriteFile(f, big);
  char buf[1025 + 8];
  memset(buf, 'x', sizeof buf);
  // At most 1024 bytes are read and a terminator is placed at index 1024; the 'x' at 1025 shows
  // nothing is written past it.
  EXPECT_EQ(ReadFileText(f.c_str(), buf), 0);
  EXPECT_EQ(std::string(buf, 1024), big.substr(0, 1024));
  EXPECT_EQ(buf[1024], 0);
  EXPECT_EQ(buf[1025], 'x');
  EXPECT_EQ(ReadFileText(d.file("none").c_str(), buf), 1);
  // An open that fails gives 1, for a missing file or a missing folder alike.
  EXPECT_EQ(WriteFileText(d.file("no/such/folder").c_str(), "x"), 1);
}

TEST(FileIo, WriteFailureIsReported) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  // 2 means the file opened but the write failed.
  EXPECT_EQ(WriteFileText("/dev/full", "data that cannot be written"), 2);
}

TEST(FileIo, JoinFilesCopiesThenAppendsInBlocks) {
  vstest::TempDir d;
  std::string a(70000, 'a'), b(140000, 'b');  // the second spans three blocks
  vstest::WriteFile(d.file("a"), a);
  vstest::WriteFile(d.file("b"), b);
  vstest::WriteFile(d.file("t"), "old content");
  // The target's old content is replaced by a followed by b.
  EXPECT_EQ(JoinFiles(d.file("a").c_str(), d.file("b").c_str(), d.file("t").c_str()), 0);
  EXPECT_EQ(vstest::ReadFile(d.file("t")), a + b);
  // 1 for a missing first file, 3 for a missing second one.
  EXPECT_EQ(JoinFiles(d.file("none").c_str(), d.file("b").c_str(), d.file("t").c_str()), 1);
  EXPECT_EQ(JoinFiles(d.file("a").c_str(), d.file("none").c_str(), d.file("t").c_str()), 3);
}

TEST(PathUtil, CutLastBackslash) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"C:\\dir\\", "C:\\dir"}, {"C:\\dir", "C:\\dir"}, {"/tmp/x/", "/tmp/x"},
      {"a\\" + kSo, "a\\" + kSo},  // the trail byte of ソ is no separator
      {kSo + "\\", kSo},           {"", ""},
  };
  for (const auto& c : cases) {
    std::string buf = c.in;
    // Works in place on the buffer, cutting only a real trailing separator.
    CutLastBackslash(buf.data());
    EXPECT_EQ(std::string(buf.c_str()), c.out) << c.in;
  }
}

TEST(PathUtil, SplitPathBack) {
  // The extension is taken from the last dot; the folder keeps its trailing separator; a drive is
  // split off without one; ソ is not cut at its 0x5C.
  struct Case {
    std::string path, drive, folder, name, ext;
  } cases[] = {
      {"C:\\dir\\sub\\file.txt", "C:", "\\dir\\sub\\", "file", ".txt"},
      {"file.tar.gz", "", "", "file.tar", ".gz"},
      {"/tmp/a.b/name", "", "/tmp/a.b/", "name", ""},
      {"C:name", "C:", "", "name", ""},
      {"dir\\" + kSo + ".txt", "", "dir\\", kSo, ".txt"},
      {"dir\\" + kSo + "\\f", "", "dir\\" + kSo + "\\", "f", ""},
  };
  for (const auto& c : cases) {
    char drive[261], folder[261], name[261], ext[261];
    SplitPathBack(c.path.c_str(), drive, folder, name, ext);
    EXPECT_EQ(drive, c.drive) << c.path;
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(ext, c.ext) << c.path;
  }
  char name[261];
  // Outputs may be null; with no extension buffer, the name keeps ".gz".
  SplitPathBack("file.tar.gz", nullptr, nullptr, name, nullptr);
  EXPECT_STREQ(name, "file.tar.gz");
}

TEST(PathUtil, TempAndExeFolders) {
  char out[1024];
  // With no folder set, the default is returned. SetTempFolder overrides it, an empty text goes
  // back to the default, and a null output is accepted.
  GetDefaultTempFolder(out);
  EXPECT_STREQ(out, "C:\\TemporaryFiles");
  GetTempFolder(out);
  EXPECT_STREQ(out, "C:\\TemporaryFiles");
  SetTempFolder("/var/tmp/work");
  GetTempFolder(out);
  EXPECT_STREQ(out, "/var/tmp/work");
  SetTempFolder("");
  GetTempFolder(nullptr);

  ASSERT_EQ(InitExeFolder(), 0);
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  std::string path(exe, static_cast<size_t>(n));
  // g_ExeFolder is the executable's own folder with a trailing '/'.
  EXPECT_EQ(std::string(g_ExeFolder), path.substr(0, path.rfind('/') + 1));
}

TEST(ShellFile, CopyMoveAndDeleteTrees) {
  vstest::TempDir d;
  std::string src = d.file("src");
  CreateFolderAll((src + "/sub/deeper").c_str());
  vstest::WriteFile(src + "/a.txt", "A");
  vstest::WriteFile(src + "/sub/deeper/b.txt", "B");

  // ShellCopy returns 1 for success, unlike the other helpers' 0, and accepts a trailing '/' on
  // the target.
  EXPECT_EQ(ShellCopy(src.c_str(), d.file("copy/").c_str()), 1);
  EXPECT_EQ(vstest::ReadFile(d.file("copy/a.txt")), "A");
  EXPECT_EQ(vstest::ReadFile(d.file("copy/sub/deeper/b.txt")), "B");

  // Copying again overwrites without asking.
  vstest::WriteFile(src + "/a.txt", "A2");
  EXPECT_EQ(ShellCopy(src.c_str(), d.file("copy").c_str()), 1);
  EXPECT_EQ(vstest::ReadFile(d.file("copy/a.txt")), "A2");

  // Moving removes the source tree and keeps the nested files.
  EXPECT_EQ(ShellMove(d.file("copy").c_str(), d.file("moved").c_str()), 1);
  EXPECT_FALSE(vstest::Exists(d.file("copy")));
  EXPECT_EQ(vstest::ReadFile(d.file("moved/sub/deeper/b.txt")), "B");

  EXPECT_EQ(DeleteFolderTree(d.file("moved").c_str()), 0);
  EXPECT_FALSE(vstest::Exists(d.file("moved")));
  // DeleteFolderTree returns 0 when done and 1 for a missing tree; copying a missing source gives
  // 0.
  EXPECT_EQ(DeleteFolderTree(d.file("moved").c_str()), 1);
  EXPECT_EQ(ShellCopy(d.file("none").c_str(), d.file("x").c_str()), 0);
}

TEST(ShellFile, NothingToDoAndRefusals) {
  vstest::TempDir d;
  std::string src = d.file("Data");
  CreateFolderAll(src.c_str());
  // Copying onto the same path, or one that differs only in ASCII case, returns 0 and creates
  // nothing.
  EXPECT_EQ(ShellCopy(src.c_str(), src.c_str()), 0);
  EXPECT_EQ(ShellCopy(src.c_str(), d.file("DATA").c_str()), 0);  // same without regard to case
  EXPECT_FALSE(vstest::Exists(d.file("DATA")));
  EXPECT_EQ(ShellCopy(nullptr, src.c_str()), 0);
  // A path longer than the list holds is refused, not cut to another name.
  std::string longer = d.file(std::string(300, 'n'));
  EXPECT_EQ(ShellCopy(src.c_str(), longer.c_str()), 0);
  // Differing only in the second byte of a character is not "the same without case".
  EXPECT_EQ(ShellCopy(d.file("\x83\x41").c_str(), d.file("\x83\x61").c_str()), 0);  // missing source
  CreateFolderAll(d.file("\x83\x41").c_str());
  EXPECT_EQ(ShellCopy(d.file("\x83\x41").c_str(), d.file("\x83\x61").c_str()), 1);
}

// A name as the control keeps it (code page 932) and as the file system shows it (UTF-8).
struct Name {
  const char* what;
  std::string ansi, disk;
};
// Each name is paired with its on-disk UTF-8 form, covering kanji, half-width kana, trail bytes
// 0x5C, a symbol and plain ASCII.
const Name kNames[] = {
    {"kanji", "\x90\xbf\x8b\x81\x8f\x91", "請求書"},
    {"half-width kana", "\xbe\xb2\xb7\xad\xb3", "ｾｲｷｭｳ"},
    {"trail byte 0x5C", kSo + "\x95\x5c", "ソ表"},  // ソ 83 5C, 表 95 5C
    {"fullwidth tilde", "\x81\x60", "～"},
    {"plain", "plain", "plain"},
};

// Every file and folder helper with each name: the files are on disk under their UTF-8 names,
// and a trailing 0x5C is never taken for a separator (the copy reads from ソ表, not from a
// folder cut to 83 5C 95).
TEST(FileNames, EveryHelperNamesFilesByTheirCharacters) {
  for (const Name& n : kNames) {
    SCOPED_TRACE(n.what);
    vstest::TempDir d;
    const std::string top = d.path() + "/";
    // The name appears three times over: folder, subfolder, and file stem.
    const std::string folder = top + n.ansi, file = folder + "/" + n.ansi + "/" + n.ansi + ".txt";
    const std::string disk_folder = top + n.disk, disk_file = disk_folder + "/" + n.disk + "/" + n.disk + ".txt";

    // The folder part, two levels deep, is created and the file is not.
    EXPECT_EQ(CreateFolderForFile(file.c_str()), 0);
    ASSERT_TRUE(IsDir(disk_folder + "/" + n.disk));
    EXPECT_EQ(WriteFileText(file.c_str(), "first"), 0);
    EXPECT_EQ(AppendFile(file.c_str(), "+more"), 0);
    EXPECT_EQ(AppendFileLimited(file.c_str(), "!", 100), 0);
    EXPECT_EQ(vstest::ReadFile(disk_file), "first+more!");
    char text[1025];
    EXPECT_EQ(ReadFileText(file.c_str(), text), 0);
    EXPECT_STREQ(text, "first+more!");
    EXPECT_EQ(GetFileLength(file.c_str()), 11u);
    uint64_t size = 0;
    EXPECT_EQ(GetFileLength64(file.c_str(), &size), 0);
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(FileExists(file.c_str()), 1);
    // A wildcard pattern finds the file through the converted name.
    EXPECT_EQ(FileExists((folder + "/" + n.ansi + "/*.*").c_str()), 1);
    // Joining a file with itself gives its content twice.
    EXPECT_EQ(JoinFiles(file.c_str(), file.c_str(), (folder + "/j" + n.ansi).c_str()), 0);
    EXPECT_EQ(vstest::ReadFile(disk_folder + "/j" + n.disk), "first+more!first+more!");

    EXPECT_EQ(ShellCopy(folder.c_str(), (top + "c" + n.ansi).c_str()), 1);
    EXPECT_EQ(vstest::ReadFile(top + "c" + n.disk + "/" + n.disk + "/" + n.disk + ".txt"), "first+more!");
    EXPECT_EQ(ShellMove((top + "c" + n.ansi).c_str(), (top + "m" + n.ansi).c_str()), 1);
    EXPECT_TRUE(IsDir(top + "m" + n.disk));
    EXPECT_EQ(DeleteFolderTree((top + "m" + n.ansi).c_str()), 0);
    EXPECT_EQ(DeleteFolderTree(folder.c_str()), 0);
    // Once both trees are deleted, nothing else may be left in the directory.
    EXPECT_TRUE(std::filesystem::is_empty(d.path())) << "a file was made under another name";
  }
}

TEST(FolderW, CreatesEveryFolderOfAWidePath) {
  vstest::TempDir d;
  // The temporary path is widened byte by byte.
  std::u16string base(d.path().begin(), d.path().end());
  EXPECT_EQ(CreateFolderAllW((base + u"/a/b/c").c_str()), 0);
  EXPECT_TRUE(IsDir(d.file("a/b/c")));
  EXPECT_EQ(CreateFolderForFileW((base + u"/x/y/file.txt").c_str()), 0);
  EXPECT_TRUE(IsDir(d.file("x/y")));
  EXPECT_FALSE(vstest::Exists(d.file("x/y/file.txt")));
  // A wide name reaches the file system whole, in UTF-8, also with what the code page lacks;
  // its size and presence are read through the code page, which refuses what it cannot hold.
  EXPECT_EQ(CreateFolderAllW((base + u"/\u30BD\u8868/\u301C\U0001F600").c_str()), 0);
  EXPECT_TRUE(IsDir(d.file("ソ表/〜😀")));
  vstest::WriteFile(d.file("ソ表/f"), "12345");
  int64_t size = 0;
  // The size is returned through an int64_t, with 0 for success.
  EXPECT_EQ(GetFileLengthW((base + u"/\u30BD\u8868/f").c_str(), &size), 0);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(FileExistsW((base + u"/\u30BD\u8868/*").c_str()), 1);
  EXPECT_EQ(FileExistsW((base + u"/\u30BD\u8868/\u301C\U0001F600").c_str()), 0);  // not as "??"
}

}  // namespace
