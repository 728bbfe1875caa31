// The terminal-server exports over stand-ins of the Zorvex helper (one per folder, chosen by
// the configured folder) and over the real helper beside the library.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "MetaSpt.h"
#include "testsupport.h"
#include "windows.h"

namespace {

std::string Bytes(BSTR b) { return b ? std::string(reinterpret_cast<const char*>(b), SysStringByteLen(b)) : ""; }

std::string ComputerName() {
  char buf[512] = {};
  DWORD size = sizeof(buf);
  EXPECT_TRUE(GetComputerNameA(buf, &size));
  return buf;
}

// A caller's string variable holding "keep".
struct Var {
  BSTR b = SysAllocStringByteLen("keep", 4);
  ~Var() { SysFreeString(b); }
};

TEST(TerminalExports, ClientNameByWhatTheHelperAnswers) {
  vstest::ScopedEnv dir(ZORVEX_DIR_SETTING, ZORVEX_ANSWERING_DIR);
  const std::string computer = ComputerName();
  struct Case {
    const char* answer;
    const char* name;  // null: the helper writes nothing
    int result;
    std::string text;
  } cases[] = {
      {"1", "CLIENT-PC", 1, "CLIENT-PC"},
      {"0x101", "CLIENT-PC", 1, "CLIENT-PC"},  // only the lowest byte counts
      {"2", "CLIENT-PC", 0, computer},
      {"0", nullptr, 0, computer},
      {"1", "", -4, ""},
  };
  for (const Case& c : cases) {
    vstest::ScopedEnv answer("ZORVEX_TEST_ANSWER", c.answer);
    if (c.name) setenv("ZORVEX_TEST_NAME", c.name, 1);
    else unsetenv("ZORVEX_TEST_NAME");
    Var v;
    EXPECT_EQ(GetClientName(&v.b), c.result) << c.answer;
    EXPECT_EQ(Bytes(v.b), c.text) << c.answer;
    EXPECT_NE(v.b, nullptr);
  }
  unsetenv("ZORVEX_TEST_NAME");
}

TEST(TerminalExports, MissingHelperOrFunctionLeavesTheVariable) {
  vstest::TempDir nothing;
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The current folder holds a helper that would answer; a relative folder must not reach it.
  ASSERT_EQ(chdir(ZORVEX_ANSWERING_DIR), 0);
  vstest::ScopedEnv answer("ZORVEX_TEST_ANSWER", "1");
  vstest::ScopedEnv name("ZORVEX_TEST_NAME", "FROM-CWD");
  vstest::ScopedEnv metaframe("ZORVEX_TEST_METAFRAME", "5");
  struct Case {
    std::string folder;
    int result;
  } cases[] = {{nothing.path(), -1}, {".", -1}, {ZORVEX_EMPTY_DIR, -2}};
  for (const Case& c : cases) {
    vstest::ScopedEnv dir(ZORVEX_DIR_SETTING, c.folder);
    Var v;
    BSTR before = v.b;
    EXPECT_EQ(GetClientName(&v.b), c.result) << c.folder;
    EXPECT_EQ(v.b, before) << c.folder;
    EXPECT_EQ(Bytes(v.b), "keep") << c.folder;
    EXPECT_EQ(IsMetaFrame(), 0) << c.folder;
  }
  ASSERT_EQ(chdir(cwd), 0);
}

TEST(TerminalExports, IsMetaFrameGivesTheHelpersAnswerUnchanged) {
  vstest::ScopedEnv dir(ZORVEX_DIR_SETTING, ZORVEX_ANSWERING_DIR);
  for (const char* a : {"7", "0", "-3"}) {
    vstest::ScopedEnv answer("ZORVEX_TEST_METAFRAME", a);
    EXPECT_EQ(IsMetaFrame(), atoi(a)) << a;
  }
}

// A configured folder is taken by its characters, also those the code page lacks.
TEST(TerminalExports, ConfiguredFolderWithAnyNameIsFound) {
  vstest::TempDir d;
  const std::string folder = d.file("設定〜😀");
  std::filesystem::create_directory(folder);
  std::filesystem::copy_file(std::string(ZORVEX_ANSWERING_DIR) + "/Zorvex.so", folder + "/Zorvex.so");
  vstest::ScopedEnv dir(ZORVEX_DIR_SETTING, folder);
  vstest::ScopedEnv answer("ZORVEX_TEST_METAFRAME", "7");
  EXPECT_EQ(IsMetaFrame(), 7);
}

TEST(TerminalExports, RealHelperBesideTheLibraryIsUnloadedAfterEachCall) {
  vstest::ScopedEnv dir(ZORVEX_DIR_SETTING, "");
  vstest::ScopedEnv client("SSH_CLIENT", "");
  const std::string own = std::string(ZORVEX_OWN_DIR) + "/Zorvex.so";
  {
    vstest::ScopedEnv conn("SSH_CONNECTION", "");
    Var v;
    EXPECT_EQ(GetClientName(&v.b), 0);
    EXPECT_EQ(Bytes(v.b), ComputerName());
  }
  {
    vstest::ScopedEnv conn("SSH_CONNECTION", "192.0.2.7 50022 192.0.2.1 22");
    Var v;
    EXPECT_EQ(GetClientName(&v.b), 1);
    EXPECT_EQ(Bytes(v.b), "192.0.2.7");
  }
  EXPECT_EQ(IsMetaFrame(), 0);
  EXPECT_EQ(dlopen(own.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

}  // namespace
