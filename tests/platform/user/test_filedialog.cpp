// The save-file dialog takes only a path a file can be made at: at each bound, the last path
// it takes and the first it refuses (the person is told why and asked again).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commdlg.h"
#include "scripteduser.h"
#include "testsupport.h"
#include "windows.h"
#include "winuser.h"

namespace {

// What GetSaveFileNameA makes of `answer`: the path it hands back (code page), or "" when it
// refused it; the person cancels the second asking.
std::string Chosen(const std::string& answer, std::string* told) {
  vstest::ScriptedUser user;
  user.Add(IDOK, {}, answer);
  user.Add(IDOK);  // a message, if one comes
  char file[MAX_PATH] = "proposed.zip";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrDefExt = "zip";
  BOOL ok = GetSaveFileNameA(&ofn);
  *told = user.asked.size() > 1 ? user.asked[1].text : "";
  return ok ? std::string(file) : "";
}

TEST(SaveFileDialog, TakesOnlyAPathAFileCanBeMadeAt) {
  vstest::TempDir dir;
  const std::string base = dir.path() + "/";
  std::ofstream(base + "plain") << "a file, not a folder";
  // The folder of the path-length cases: its path is `folderBytes` long (ASCII, one byte a
  // character in either form).
  const size_t folderBytes = 200;
  std::string folder = base + std::string(folderBytes - base.size(), 'f');
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  const size_t roomForName = MAX_PATH - 1 - folderBytes - 1;  // the name of a 259-byte path

  // Names are measured in UTF-8, as the disk holds them: 83 kanji are 249 bytes there, 166 in
  // Shift-JIS.
  std::string kanji83;
  for (int i = 0; i < 83; i++) kanji83 += "請";
  const struct {
    const char* name;
    std::string path;
    const char* why;  // "" for a path it takes
  } cases[] = {
      {"a name of 255 bytes", base + kanji83 + "ab.zip", ""},
      {"a name of 256 bytes", base + kanji83 + "abc.zip", "ファイル名が長すぎます"},
      {"a path of 259 bytes", folder + "/" + std::string(roomForName - 4, 'p') + ".zip", ""},
      {"a path of 260 bytes", folder + "/" + std::string(roomForName - 3, 'p') + ".zip", "パスが長すぎます"},
      {"a folder that is a file", base + "plain/a.zip", "が見つかりません"},
      {"a folder that is not there", base + "none/a.zip", "が見つかりません"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string told;
    std::string chosen = Chosen(c.path, &told);
    if (*c.why == 0) {
      EXPECT_EQ(chosen, vstest::Sjis(c.path));
      EXPECT_EQ(told, "");
    } else {
      EXPECT_EQ(chosen, "");
      EXPECT_EQ(told.find(c.path), 0u) << told;
      EXPECT_NE(told.find(c.why), std::string::npos) << told;
    }
  }
}

}  // namespace
