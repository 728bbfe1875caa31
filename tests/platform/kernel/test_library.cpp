// Libraries loaded at run time: absolute paths only, ".dll" naming the .so build, and decorated
// names found in their escaped form.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testsupport.h"
#include "windows.h"

namespace {

const std::string kDir = VS_LOADFIXTURE_DIR;

TEST(Library, RefusesEverythingButAnAbsolutePath) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // Even where the current folder holds the library, a name without its folder is not loaded.
  ASSERT_EQ(chdir(kDir.c_str()), 0);
  for (const char* name : {"LoadFixture.so", "LoadFixture.DLL", "./LoadFixture.so", "", "/no/such/LoadFixture.so"}) {
    SetLastError(0);
    HMODULE m = LoadLibraryA(name);
    EXPECT_EQ(m, nullptr) << name;
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND) << name;
    if (m) FreeLibrary(m);
  }
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
  ASSERT_EQ(chdir(cwd), 0);
}

TEST(Library, DllNameLoadsTheBuildAndFindsPlainAndDecoratedNames) {
  for (const char* file : {"/LoadFixture.DLL", "/LoadFixture.dll", "/LoadFixture.so"}) {
    HMODULE m = LoadLibraryA((kDir + file).c_str());
    ASSERT_NE(m, nullptr) << file;
    auto plain = reinterpret_cast<int (*)(void)>(GetProcAddress(m, "Plain"));
    auto deco = reinterpret_cast<int (*)(void)>(GetProcAddress(m, "?Deco@@YAHXZ"));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(deco, nullptr);
    EXPECT_EQ(plain(), 11);
    EXPECT_EQ(deco(), 22);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(m, "?Missing@@YAHXZ"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(GetProcAddress(m, reinterpret_cast<LPCSTR>(1)), nullptr);  // an ordinal
    EXPECT_TRUE(FreeLibrary(m));
  }
  // Unloaded again with the last FreeLibrary.
  EXPECT_EQ(dlopen((kDir + "/LoadFixture.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

// A narrow path is code-page text and names the folder by its characters on disk; a wide one
// also holds the characters the code page lacks.
TEST(Library, PathsNameTheLibraryByItsCharactersOnDisk) {
  vstest::TempDir dir;
  const struct {
    std::string disk;  // the folder on disk (UTF-8)
    std::string ansi;  // its narrow path, when the code page holds it
    std::u16string wide;
  } cases[] = {
      {"ソ表", "\x83\x5c\x95\x5c", u"ソ表"},
      {"〜😀¥", "", u"〜😀¥"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.disk);
    std::filesystem::create_directory(dir.file(c.disk));
    std::filesystem::copy_file(kDir + "/LoadFixture.so", dir.file(c.disk + "/LoadFixture.so"));
    std::u16string base(dir.path().begin(), dir.path().end());
    HMODULE w = LoadLibraryW((base + u"/" + c.wide + u"/LoadFixture.DLL").c_str());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(FreeLibrary(w));
    if (c.ansi.empty()) continue;
    HMODULE a = LoadLibraryA((dir.path() + "/" + c.ansi + "/LoadFixture.DLL").c_str());
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(FreeLibrary(a));
  }
}

}  // namespace
