// A chosen path in the code page, or the person told why it cannot be used.
#include "pathchoice.h"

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

}  // namespace

std::optional<std::string> AnsiPathOrRefuse(const std::string& utf8, const std::string& owner,
                                            const std::string& caption) {
  if (std::optional<std::string> ansi = FsNameToAnsi(utf8)) return ansi;
  Question tell;
  tell.kind = AskKind::MessageBox;
  tell.owner = owner;
  tell.caption = caption;
  if (IsUtf8(utf8)) {
    tell.text = utf8 + "\nこのパスには使用できない文字" + Unmappable(utf8) + "が含まれています。";
  } else {
    tell.text = "このパスは文字として読めないため使用できません。";
  }
  tell.text += "\n別の名前を指定してください。";
  tell.style = MB_OK | MB_ICONWARNING;
  AskUser(tell);
  return std::nullopt;
}

}  // namespace plat::user
