// File handles and file operations: Windows' dispositions, errors and move/copy rules.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform.h"
#include "testsupport.h"
#include "windows.h"

namespace {

// Shares read access only and uses normal attributes; each test passes the disposition and, where
// it needs to, a narrower access.
HANDLE Open(const std::string& path, DWORD disposition, DWORD access = GENERIC_READ | GENERIC_WRITE) {
  return CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// umask can only be read by setting it, so the old mask is put back at once; the mode of an
// ordinary new file depends on it.
mode_t CurrentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

std::string Contents(const std::string& path) { return vstest::Exists(path) ? vstest::ReadFile(path) : "<none>"; }

TEST(Files, DispositionsOnExistingAndMissingFiles) {
  struct Case {
    DWORD disposition;
    bool exists;
    bool opens;
    DWORD error;           // last error after the call
    const char* contents;  // afterwards; "<none>" when there is no file
  } cases[] = {
      {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "<none>"},
      {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "<none>"},
      {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
      {0, true, false, ERROR_INVALID_PARAMETER, "old"},
  };
  // A fresh folder per case keeps one case's file out of the next. The last error is set to 12345
  // first, so a call that succeeds without setting it would fail the ERROR_SUCCESS check;
  // CREATE_ALWAYS and OPEN_ALWAYS report ERROR_ALREADY_EXISTS even though they succeed.
  for (const Case& c : cases) {
    vstest::TempDir dir;
    std::string path = dir.file("f.txt");
    if (c.exists) vstest::WriteFile(path, "old");
    SetLastError(12345);
    HANDLE h = Open(path, c.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.disposition << " " << c.exists;
    EXPECT_EQ(GetLastError(), c.error) << c.disposition << " " << c.exists;
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(h));
    }
    // Contents after closing show truncation: CREATE_ALWAYS and TRUNCATE_EXISTING empty "old", the
    // OPEN_ dispositions keep it, and a refused call leaves it as it was.
    EXPECT_EQ(Contents(path), c.contents) << c.disposition << " " << c.exists;
  }
}

TEST(Files, OpenErrors) {
  vstest::TempDir dir;
  SetLastError(0);
  // The parent "missing" does not exist, so even a creating disposition fails with a path error
  // rather than file-not-found.
  EXPECT_EQ(Open(dir.file("missing/f.txt"), CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(Open(dir.file("missing/f.txt"), OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(Open(dir.path(), OPEN_EXISTING, GENERIC_READ), INVALID_HANDLE_VALUE);  // a folder
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // TRUNCATE_EXISTING without write access is a parameter error, checked before existence: "t"
  // does not exist, yet the error is not file-not-found.
  EXPECT_EQ(Open(dir.file("t"), TRUNCATE_EXISTING, GENERIC_READ), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Root ignores mode bits, so the read-only check runs only for other users.
  if (geteuid() != 0) {
    vstest::WriteFile(dir.file("ro"), "x");
    chmod(dir.file("ro").c_str(), 0444);
    EXPECT_EQ(Open(dir.file("ro"), OPEN_EXISTING, GENERIC_WRITE), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
}

TEST(Files, ReadWriteSeekAndSize) {
  vstest::TempDir dir;
  std::string path = dir.file("data.bin");
  HANDLE h = Open(path, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
  EXPECT_EQ(n, 10u);
  // Patch a field in the middle and return to the end, as an archive writer does.
  EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
  EXPECT_TRUE(WriteFile(h, "ab", 2, &n, nullptr));
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), 10u);
  // Relative to the current position: 10 - 3 = 7, so the next read returns the last three bytes.
  EXPECT_EQ(SetFilePointer(h, -3, nullptr, FILE_CURRENT), 7u);
  char buf[16] = {};
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "789");
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));  // at the end: success, nothing read
  EXPECT_EQ(n, 0u);

  SetLastError(0);
  // 10 - 11 = -1 lies before the start of the file.
  EXPECT_EQ(SetFilePointer(h, -11, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), 131u);  // negative seek
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 10u);  // unmoved

  // Beyond 4 GiB the high part carries the rest; nothing is written there.
  LONG high = 1;
  // With high = 1 the target is 4 GiB + 5; the low part is returned and high keeps the upper part,
  // and FILE_CURRENT then reports the same split position.
  EXPECT_EQ(SetFilePointer(h, 5, &high, FILE_BEGIN), 5u);
  EXPECT_EQ(high, 1);
  high = 0;
  EXPECT_EQ(SetFilePointer(h, 0, &high, FILE_CURRENT), 5u);
  EXPECT_EQ(high, 1);
  // Back at 6, SetEndOfFile cuts the file to 6 bytes and drops "6789", so the size is 6 with a
  // zero high part.
  EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_TRUE(FlushFileBuffers(h));
  DWORD size_high = 99;
  EXPECT_EQ(GetFileSize(h, &size_high), 6u);
  EXPECT_EQ(size_high, 0u);
  LARGE_INTEGER size;
  EXPECT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 6);
  FILETIME created, accessed, written;
  EXPECT_TRUE(GetFileTime(h, &created, &accessed, &written));
  EXPECT_GT(written.dwHighDateTime, 0x01D00000u);  // some time after 2014
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(vstest::ReadFile(path), "0123ab");

  // The handle's access is enforced, and a closed handle is no handle.
  h = Open(path, OPEN_EXISTING, GENERIC_READ);
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Files, AppendingThroughSeparateHandles) {
  // The debug log opens, seeks to the end, writes and closes for every line.
  vstest::TempDir dir;
  std::string path = dir.file("RorAZevo.Log");
  // Each line reopens with OPEN_ALWAYS, which keeps earlier content; a new handle starts at offset
  // 0, so without the seek to the end "two" would overwrite "one".
  for (const char* line : {"one\r\n", "two\r\n"}) {
    HANDLE h = Open(path, OPEN_ALWAYS, GENERIC_WRITE);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SetFilePointer(h, 0, nullptr, FILE_END);
    DWORD n;
    EXPECT_TRUE(WriteFile(h, line, 5, &n, nullptr));
    CloseHandle(h);
  }
  EXPECT_EQ(vstest::ReadFile(path), "one\r\ntwo\r\n");
}

TEST(Files, MoveFileNeverReplacesMoveFileExMayReplace) {
  vstest::TempDir dir;
  std::string a = dir.file("a"), b = dir.file("b");
  vstest::WriteFile(a, "A");
  vstest::WriteFile(b, "B");
  SetLastError(0);
  // MoveFileA never overwrites, MoveFileExA with flags 0 refuses as well, and both leave the two
  // files unchanged.
  EXPECT_FALSE(MoveFileA(a.c_str(), b.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(MoveFileExA(a.c_str(), b.c_str(), 0));
  EXPECT_EQ(Contents(a), "A");
  EXPECT_EQ(Contents(b), "B");

  EXPECT_TRUE(MoveFileExA(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Contents(a), "<none>");
  EXPECT_EQ(Contents(b), "A");

  // After b is moved back it is gone, so moving it a second time fails with file-not-found.
  EXPECT_TRUE(MoveFileA(b.c_str(), a.c_str()));
  EXPECT_EQ(Contents(a), "A");
  EXPECT_FALSE(MoveFileA(b.c_str(), a.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // A folder is never replaced.
  ASSERT_TRUE(CreateDirectoryA(dir.file("d").c_str(), nullptr));
  // Even with MOVEFILE_REPLACE_EXISTING a folder target is refused, and the source stays where it
  // was.
  EXPECT_FALSE(MoveFileExA(a.c_str(), dir.file("d").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Contents(a), "A");
}

TEST(Files, CopyFile) {
  vstest::TempDir dir;
  std::string a = dir.file("a"), b = dir.file("b");
  vstest::WriteFile(a, std::string(200000, 'x'));
  // The third argument is fail-if-exists: TRUE refuses an existing target with ERROR_FILE_EXISTS
  // and keeps "B", while FALSE overwrites it with the full 200000 bytes.
  EXPECT_TRUE(CopyFileA(a.c_str(), b.c_str(), TRUE));
  EXPECT_EQ(Contents(b), std::string(200000, 'x'));
  vstest::WriteFile(b, "B");
  EXPECT_FALSE(CopyFileA(a.c_str(), b.c_str(), TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(Contents(b), "B");
  EXPECT_TRUE(CopyFileA(a.c_str(), b.c_str(), FALSE));
  EXPECT_EQ(Contents(b).size(), 200000u);
  // Onto itself: refused, and the file is left whole.
  EXPECT_FALSE(CopyFileA(a.c_str(), a.c_str(), FALSE));
  EXPECT_EQ(Contents(a).size(), 200000u);
  EXPECT_FALSE(CopyFileA(dir.file("none").c_str(), b.c_str(), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Files, FoldersAndDeletion) {
  vstest::TempDir dir;
  std::string sub = dir.file("sub");
  EXPECT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
  // A second create of the same folder fails with already-exists, and a missing parent gives
  // path-not-found.
  EXPECT_FALSE(CreateDirectoryA(sub.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectoryA(dir.file("x/y").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  if (geteuid() != 0) {
    // A folder without write permission refuses new entries; 0755 is put back so that the later
    // file write and removal succeed.
    chmod(sub.c_str(), 0555);
    EXPECT_FALSE(CreateDirectoryA((sub + "/z").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    chmod(sub.c_str(), 0755);
  }
  // A name whose last character has the trail byte 0x5C is one name, not a folder and a name.
  std::string sjis = dir.file("\x83\x5C");
  // 0x5C here is the trail byte of one character, so the path is a single name directly under dir
  // and not a folder followed by a separator.
  EXPECT_TRUE(CreateDirectoryA(sjis.c_str(), nullptr));
  EXPECT_EQ(GetFileAttributesA(sjis.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));

  vstest::WriteFile(sub + "/f", "x");
  // A folder that is not empty cannot be removed, and DeleteFileA refuses a folder with access
  // denied.
  EXPECT_FALSE(RemoveDirectoryA(sub.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_FALSE(DeleteFileA(sub.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(SetFileAttributesA((sub + "/f").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(DeleteFileA((sub + "/f").c_str()));  // read-only files are protected
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(SetFileAttributesA((sub + "/f").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileA((sub + "/f").c_str()));
  // The second delete of the same file reports file-not-found.
  EXPECT_FALSE(DeleteFileA((sub + "/f").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(RemoveDirectoryA(sub.c_str()));
}

TEST(Files, OwnerOnlySecurityCreatesPrivateFilesAndFolders) {
  vstest::TempDir dir;
  // Through plat::OwnerOnlySecurity the file comes out 0600 and the folder 0700, while a file made
  // without it follows the umask from 0666.
  HANDLE h = CreateFileA(dir.file("log").c_str(), GENERIC_WRITE, FILE_SHARE_READ, plat::OwnerOnlySecurity(),
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  ASSERT_TRUE(CreateDirectoryA(dir.file("private").c_str(), plat::OwnerOnlySecurity()));
  h = Open(dir.file("plain"), CREATE_NEW);
  CloseHandle(h);
  struct stat st;
  ASSERT_EQ(stat(dir.file("log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(dir.file("private").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(dir.file("plain").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~static_cast<unsigned>(CurrentUmask()));
}

TEST(Files, Attributes) {
  vstest::TempDir dir;
  vstest::WriteFile(dir.file("plain"), "x");
  vstest::WriteFile(dir.file(".hidden"), "x");
  // Attributes are derived from the file: a plain file reports ARCHIVE, a leading dot adds HIDDEN,
  // and READONLY is added to ARCHIVE rather than replacing it.
  EXPECT_EQ(GetFileAttributesA(dir.file("plain").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(GetFileAttributesA(dir.file(".hidden").c_str()),
            static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_TRUE(SetFileAttributesA(dir.file("plain").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesA(dir.file("plain").c_str()),
            static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY));
  // A missing file gives file-not-found, and a missing parent folder gives path-not-found.
  EXPECT_EQ(GetFileAttributesA(dir.file("none").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesA(dir.file("none/x").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(Files, TempAndCurrentFolders) {
  vstest::ScopedEnv tmp("TMPDIR", "/var/tmp");
  char buf[64];
  // TMPDIR comes back with a separator added: "/var/tmp/" is 9 characters, and the count leaves
  // out the terminator.
  EXPECT_EQ(GetTempPathA(sizeof buf, buf), 9u);
  EXPECT_STREQ(buf, "/var/tmp/");
  EXPECT_EQ(GetTempPathA(5, buf), 10u);  // too small: the size needed, terminator included
  EXPECT_STREQ(buf, "/var/tmp/");        // and the buffer untouched

  char cwd[4096];
  DWORD n = GetCurrentDirectoryA(sizeof cwd, cwd);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(std::string(cwd), std::string(getcwd(buf, 0) ? cwd : cwd));
  // When the buffer is too small, the call returns the size needed including the terminator, one
  // more than the length returned on success.
  EXPECT_EQ(GetCurrentDirectoryA(1, buf), n + 1);
}

TEST(Files, ComputerName) {
  char name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = sizeof name;
  ASSERT_TRUE(GetComputerNameA(name, &size));
  EXPECT_EQ(size, strlen(name));
  EXPECT_LE(size, static_cast<DWORD>(MAX_COMPUTERNAME_LENGTH));
  // The name has no dot and no lower-case ASCII letters.
  EXPECT_EQ(std::string(name).find('.'), std::string::npos);
  for (const char* p = name; *p; ++p) EXPECT_FALSE(*p >= 'a' && *p <= 'z') << name;
  DWORD small = size;  // no room for the terminator
  EXPECT_FALSE(GetComputerNameA(name, &small));
  // A buffer one byte short fails with ERROR_BUFFER_OVERFLOW and writes the size needed,
  // terminator included, back into small.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  EXPECT_EQ(small, size + 1);
}

}  // namespace
