// The registry over files: values round-trip in both character sets, the classes view merges
// the user's and the machine's classes, concurrent writers lose nothing, a damaged file is
// reported and left alone.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../../platform/registry/regstore.h"
#include "testsupport.h"
#include "windows.h"

namespace {

// Each test gets its own root directory, so the user's and the machine's registry files start
// empty.
class Registry : public ::testing::Test {
 protected:
  vstest::TempDir dir;
  vstest::ScopedEnv root{"VS_PLAT_ROOT", dir.path()};

  // EXPECT rather than ASSERT, since the helper returns a value; on failure it hands back null.
  HKEY Create(HKEY parent, const char* sub) {
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyExA(parent, sub, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
    return k;
  }
  // Opens, reads into a zeroed 512-byte buffer and closes. It returns an empty string on any
  // failure and, if st is given, the status of the last call that ran.
  std::string QueryA(HKEY parent, const char* sub, const char* name, LSTATUS* st = nullptr) {
    HKEY k;
    LSTATUS s = RegOpenKeyExA(parent, sub, 0, KEY_READ, &k);
    if (s == ERROR_SUCCESS) {
      char buf[512] = {};
      DWORD size = sizeof buf;
      s = RegQueryValueExA(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
      RegCloseKey(k);
      if (st) *st = s;
      return s == ERROR_SUCCESS ? std::string(buf) : std::string();
    }
    if (st) *st = s;
    return {};
  }
};

TEST_F(Registry, ValuesRoundTripAcrossCharacterSets) {
  HKEY k = Create(HKEY_CURRENT_USER, "Software\\Test\\Sub");
  const char sjis[] = "\x93\xfa\x96\x7b";  // "日本" in the ANSI code page
  // sizeof sjis counts the terminator, so 5 bytes are stored.
  ASSERT_EQ(RegSetValueExA(k, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(sjis), sizeof sjis), ERROR_SUCCESS);
  DWORD d = 131473;
  ASSERT_EQ(RegSetValueExA(k, "Num", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&d), 4), ERROR_SUCCESS);
  RegCloseKey(k);

  // Names without regard to case; the wide view of the ANSI text is UTF-16.
  EXPECT_EQ(QueryA(HKEY_CURRENT_USER, "software\\TEST\\sub", "name"), sjis);
  HKEY r;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Test\\Sub", 0, KEY_READ, &r), ERROR_SUCCESS);
  WCHAR w[16] = {};
  DWORD size = 0, type = 0;
  // A null buffer asks only for the size: 6 bytes, two UTF-16 units and a zero.
  EXPECT_EQ(RegQueryValueExW(r, u"Name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 6u);  // two characters and the terminator
  // A 2-byte buffer is too small, so the call gives ERROR_MORE_DATA and writes the size it needs
  // back into size.
  size = 2;
  EXPECT_EQ(RegQueryValueExW(r, u"Name", nullptr, nullptr, reinterpret_cast<BYTE*>(w), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(RegQueryValueExW(r, u"Name", nullptr, &type, reinterpret_cast<BYTE*>(w), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(std::u16string(w), u"日本");
  DWORD got = 0;
  size = 4;
  EXPECT_EQ(RegQueryValueExA(r, "NUM", nullptr, &type, reinterpret_cast<BYTE*>(&got), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(got, 131473u);
  EXPECT_EQ(RegQueryValueExA(r, "missing", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueA(r, "Num"), ERROR_SUCCESS);
  // The second delete finds nothing to remove.
  EXPECT_EQ(RegDeleteValueA(r, "Num"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(r);
  // Once closed, the handle is refused both by a second close and by a query.
  EXPECT_EQ(RegCloseKey(r), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegQueryValueExA(r, "Name", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, KeysEnumerateAndDelete) {
  // "b" is created before "A", yet "A" enumerates first: sub-keys are ordered without regard to
  // case.
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "Software\\T\\b"));
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "Software\\T\\A"));
  HKEY t;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\T", 0, KEY_READ, &t), ERROR_SUCCESS);
  std::vector<std::string> names;
  char name[64];
  for (DWORD i = 0;; ++i) {
    DWORD n = sizeof name;
    LSTATUS st = RegEnumKeyExA(t, i, name, &n, nullptr, nullptr, nullptr, nullptr);
    if (st == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(st, ERROR_SUCCESS);
    // The returned length leaves out the terminator.
    EXPECT_EQ(n, std::strlen(name));
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A", "b"}));
  // A length of 1 cannot hold "A" and its zero.
  DWORD small = 1;
  EXPECT_EQ(RegEnumKeyExA(t, 0, name, &small, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  DWORD d = 5;
  // "Zed" is written first and "alpha" second, but "alpha" is index 0, ordered like the keys.
  RegSetValueExA(t, "Zed", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&d), 4);
  RegSetValueExA(t, "alpha", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2);
  DWORD n = sizeof name, type = 0, size = 0;
  // With no data buffer, only the type and the 2-byte size are reported.
  EXPECT_EQ(RegEnumValueA(t, 0, name, &n, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::string(name), "alpha");
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 2u);
  BYTE data[8] = {};
  n = sizeof name;
  size = sizeof data;
  EXPECT_EQ(RegEnumValueA(t, 1, name, &n, nullptr, &type, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::string(name), "Zed");
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(data[0], 5);
  n = sizeof name;
  EXPECT_EQ(RegEnumValueA(t, 2, name, &n, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(t);

  // A key that still has sub-keys cannot be deleted alone; RegDeleteTreeA removes it with all
  // below it.
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\T"), ERROR_ACCESS_DENIED);  // has sub-keys
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\T\\A"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\T"), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\T", 0, KEY_READ, &t), ERROR_FILE_NOT_FOUND);
  HKEY sw;
  // The tree's parent stays.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &sw), ERROR_SUCCESS);
  RegCloseKey(sw);
}

TEST_F(Registry, ClassesRootMergesUserOverMachine) {
  HKEY m = Create(HKEY_LOCAL_MACHINE, "Software\\Classes\\Prog.M");
  // A null name sets the key's default value; 8 bytes include the terminator.
  RegSetValueExA(m, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("machine"), 8);
  RegCloseKey(m);
  HKEY both = Create(HKEY_LOCAL_MACHINE, "Software\\Classes\\Prog.Both");
  RegSetValueExA(both, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("machine"), 8);
  RegCloseKey(both);
  HKEY u = Create(HKEY_CURRENT_USER, "Software\\Classes\\Prog.Both");
  RegSetValueExA(u, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("user"), 5);
  RegCloseKey(u);
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Classes\\Prog.U"));

  EXPECT_EQ(QueryA(HKEY_CLASSES_ROOT, "Prog.M", nullptr), "machine");
  // Where both roots hold the key, the user's value wins.
  EXPECT_EQ(QueryA(HKEY_CLASSES_ROOT, "Prog.Both", nullptr), "user");

  std::vector<std::string> names;
  char name[64];
  for (DWORD i = 0;; ++i) {
    DWORD n = sizeof name;
    if (RegEnumKeyExA(HKEY_CLASSES_ROOT, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.push_back(name);
  }
  // The merged list names each key once, sorted, whichever root holds it.
  EXPECT_EQ(names, (std::vector<std::string>{"Prog.Both", "Prog.M", "Prog.U"}));

  // A write through the merged view lands where the key lives; a new key goes to the machine.
  HKEY v;
  // Prog.U exists only for the user, so the write lands in the user's classes.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Prog.U", 0, KEY_ALL_ACCESS, &v), ERROR_SUCCESS);
  RegSetValueExA(v, "x", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
  RegCloseKey(v);
  EXPECT_EQ(QueryA(HKEY_CURRENT_USER, "Software\\Classes\\Prog.U", "x"), "1");
  // A key that neither root has is created in the machine's classes.
  RegCloseKey(Create(HKEY_CLASSES_ROOT, "Prog.New"));
  LSTATUS st;
  QueryA(HKEY_LOCAL_MACHINE, "Software\\Classes\\Prog.New", "none", &st);
  EXPECT_EQ(st, ERROR_FILE_NOT_FOUND);  // the key exists there, the value does not
  HKEY n;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Classes\\Prog.New", 0, KEY_READ, &n), ERROR_SUCCESS);
  RegCloseKey(n);
}

TEST_F(Registry, ConcurrentWritersFromTwoProcessesLoseNothing) {
  const int kPerProcess = 40;
  pid_t pids[2];
  for (int p = 0; p < 2; ++p) {
    pids[p] = fork();
    ASSERT_GE(pids[p], 0);
    // The child process writes its own 40 keys and reports only through its exit status; _exit
    // skips the at-exit handlers it shares with the parent.
    if (pids[p] == 0) {
      int bad = 0;
      for (int i = 0; i < kPerProcess; ++i) {
        std::string sub = "Software\\Race\\P" + std::to_string(p) + "_" + std::to_string(i);
        HKEY k;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr))
          ++bad;
        else if (RegSetValueExA(k, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2) != ERROR_SUCCESS)
          ++bad;
        RegCloseKey(k);
      }
      _exit(bad ? 1 : 0);
    }
  }
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  HKEY race;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Race", 0, KEY_READ, &race), ERROR_SUCCESS);
  DWORD subs = 0;
  ASSERT_EQ(RegQueryInfoKeyA(race, nullptr, nullptr, nullptr, &subs, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  // Both processes' 40 distinct keys, 80 in all, must survive the interleaved writes.
  EXPECT_EQ(subs, DWORD(2 * kPerProcess));
  RegCloseKey(race);
}

TEST_F(Registry, DamagedFileIsReportedAndLeftAlone) {
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Ok"));
  std::string path = plat::reg::FilePath(plat::reg::Root::User);
  // A line the parser refuses is appended to the user's file.
  std::string damaged = vstest::ReadFile(path) + "v zz\n";
  vstest::WriteFile(path, damaged);
  HKEY k;
  // Reads and creates on the user's root both give ERROR_BADDB, and the file is left byte for byte
  // as it was.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Ok", 0, KEY_READ, &k), ERROR_BADDB);
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\New", 0, nullptr, 0, 0, nullptr, &k, nullptr), ERROR_BADDB);
  EXPECT_EQ(vstest::ReadFile(path), damaged);
  // The machine's root is a file of its own and still works.
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "Software\\Fine"));
}

TEST(RegistryFile, NamesWithBlanksAndPercentRoundTrip) {
  plat::reg::Key tree;
  bool created;
  // A name with a blank and a percent sign, and data holding a zero byte; the length argument
  // keeps that zero in the string.
  plat::reg::Value v{"a b%", REG_SZ, std::string("\x00\x01", 2)};
  tree.Create({"K 1", "%x"}, &created)->values["a b%"] = v;
  plat::reg::Key back;
  ASSERT_TRUE(plat::reg::Parse(plat::reg::Serialize(tree), back));
  // Find ignores case, and the stored key keeps the case it was created with.
  plat::reg::Key* k = back.Find({"k 1", "%X"});
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->name, "%x");
  ASSERT_EQ(k->values.count("a b%"), 1u);
  EXPECT_EQ(k->values["a b%"].data, std::string("\x00\x01", 2));
}

}  // namespace
