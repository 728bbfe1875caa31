// A chosen path in the code page, or the person told why it cannot be used.
#include "pathchoice.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform.h"
#include "userhook.h"
#include "windows.h"
#include "winuser.h"

namespace plat::user {

namespace {

// Length of the UTF-8 sequence that starts with `lead` (1 for a byte that starts none).
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  return 1;
}

bool IsUtf8(const std::string& text) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                             nullptr, 0) > 0;
}

// The characters of `utf8` (valid UTF-8) that the code page lacks, each once, quoted as 「c」.
std::string Unmappable(const std::string& utf8) {
  std::string listed, seen;
  for (size_t i = 0; i < utf8.size();) {
    size_t n = SequenceLength(static_cast<unsigned char>(utf8[i]));
    if (i + n > utf8.size()) n = utf8.size() - i;
    std::string c = utf8.substr(i, n);
    i += n;
    if (FsNameToAnsi(c) || seen.find(c) != std::string::npos) continue;
    seen += c;
    listed += "「" + c + "」";
  }
  return listed;
}

// Tells the person why the path cannot be used; the dialog then asks again.
void Refuse(const std::string& text, const std::string& owner, const std::string& caption) {
  Question tell;
  tell.kind = AskKind::MessageBox;
  tell.owner = owner;
  tell.caption = caption;
  tell.text = text;
  tell.style = MB_OK | MB_ICONWARNING;
  AskUser(tell);
}

}  // namespace

std::optional<std::string> AnsiPathOrRefuse(const std::string& utf8, const std::string& owner,
                                            const std::string& caption) {
  if (std::optional<std::string> ansi = FsNameToAnsi(utf8)) return ansi;
  std::string text;
  if (IsUtf8(utf8)) {
    text = utf8 + "\nこのパスには使用できない文字" + Unmappable(utf8) + "が含まれています。";
  } else {
    text = "このパスは文字として読めないため使用できません。";
  }
  Refuse(text + "\n別の名前を指定してください。", owner, caption);
  return std::nullopt;
}

bool SavablePathOrRefuse(const std::string& utf8, const std::string& ansi, const std::string& owner,
                         const std::string& caption) {
  size_t slash = utf8.rfind('/');
  std::string folder = slash == 0 ? "/" : utf8.substr(0, slash);
  std::string name = utf8.substr(slash + 1);
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    Refuse(utf8 + "\nフォルダ「" + folder + "」が見つかりません。\n保存先のフォルダを確認してください。", owner,
           caption);
    return false;
  }
  // The bound of the disk the folder is on; most take 255 bytes of UTF-8 for one name.
  long nameMax = pathconf(folder.c_str(), _PC_NAME_MAX);
  if (nameMax <= 0) nameMax = NAME_MAX;
  if (name.size() > static_cast<size_t>(nameMax)) {
    Refuse(utf8 + "\nファイル名が長すぎます。\nもっと短い名前を指定してください。", owner, caption);
    return false;
  }
  if (ansi.size() >= MAX_PATH) {
    Refuse(utf8 + "\nパスが長すぎます。\n浅いフォルダか、もっと短い名前を指定してください。", owner, caption);
    return false;
  }
  return true;
}

}  // namespace plat::user
