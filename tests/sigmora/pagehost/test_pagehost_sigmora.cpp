// The signing library driven by pagehost like a page: registration into a fresh layer root,
// data items, version check, colours and the result objects.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testsupport.h"

namespace {

std::string BinDir() {
  const char* bin = std::getenv("VS_TEST_BIN_DIR");
  return bin ? bin : ".";
}

struct PageRun {
  int rc;
  std::string out;
};

// Runs `script` in pagehost; stdout is returned, stderr goes to the test's own.
PageRun Page(const vstest::TempDir& dir, const std::string& script) {
  std::string file = dir.file("page.txt");
  vstest::WriteFile(file, "register " + BinDir() + "/sigmora/Sigmora.so\n" + script);
  std::string cmd = BinDir() + "/tools/pagehost/pagehost " + file;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {-1, ""};
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

class SigmoraPage : public ::testing::Test {
 protected:
  vstest::TempDir dir_;
  vstest::ScopedEnv root_{"VS_PLAT_ROOT", dir_.path() + "/root"};
  vstest::ScopedEnv prefix_{"VS_PLAT_NAME_PREFIX", "sigpage" + std::to_string(getpid())};
};

}  // namespace

TEST_F(SigmoraPage, ItemsVersionColoursAndResults) {
  PageRun r = Page(dir_,
               "create Sigmora.QrvWebSign\n"
               "call AddData \"a\" \"x\"\n"
               "call AddData \"A\" \"y\"\n"
               "call GetData \"A\"\n"
               "call VersionCheck 2 1 1 0\n"
               "call VersionCheck 2 0 9 9\n"
               "call VersionCheck 2 1 1 1\n"
               "call SystemColor \"ダイアログ背景\"\n"
               "call SystemColor \"ダイアログフッター\"\n"
               "put NozeishaID \"1234567890123456\"\n"
               "get NozeishaID\n"
               "call DoSign \"a\" 4 False False\n"
               "call ClearData\n"
               "release\n");
  EXPECT_EQ(r.rc, 0);
  // The result object prints as pagehost shows an object; only its presence matters here.
  size_t sign = r.out.find("DoSign=");
  ASSERT_NE(sign, std::string::npos);
  r.out.erase(sign + 7, r.out.find('\n', sign) - sign - 7);
  EXPECT_EQ(r.out,
            "AddData=\nAddData=\nGetData=x\nVersionCheck=0\nVersionCheck=1\nVersionCheck=-1\n"
            "SystemColor=15790320\nSystemColor=8553050\nNozeishaID=1234567890123456\n"
            "DoSign=\nClearData=\n");
}

TEST_F(SigmoraPage, ClearedItemsAreGoneAndTheFailureIsReported) {
  PageRun r = Page(dir_,
               "create Sigmora.QrvWebSign\n"
               "call AddData \"a\" \"x\"\n"
               "call ClearData\n"
               "call GetData \"a\"\n");
  EXPECT_NE(r.rc, 0);
  EXPECT_EQ(r.out, "AddData=\nClearData=\n");
}
