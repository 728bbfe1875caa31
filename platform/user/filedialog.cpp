// The save-file dialog over the user hook. Texts cross the hook in UTF-8; the filter goes as
// "Name|pattern|Name|pattern", the form the kit's dialogs use. The caller takes the chosen path
// in the code page: a path with a character the code page lacks is refused with a message and
// the dialog asks again, as it does for a folder that is not there, a name longer than the disk
// holds and a path longer than the caller can keep.
#include <sys/stat.h>

#include <cstring>

#include <optional>
#include <string>

#include "commdlg.h"
#include "forms.h"
#include "pathchoice.h"
#include "userhook.h"
#include "winuser.h"

namespace {

thread_local DWORD t_lastError = 0;

std::string FilterText(LPCSTR filter) {
  std::string out;
  if (!filter) return out;
  for (const char* p = filter; *p != 0; p += strlen(p) + 1) {
    if (!out.empty()) out += '|';
    out += vcl::AnsiToUtf8(p);
  }
  return out;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A chosen name without an extension gets the default one, as the dialog does.
std::string WithDefaultExtension(std::string path, LPCSTR defExt) {
  if (!defExt || !*defExt) return path;
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) path += "." + std::string(defExt);
  return path;
}

}  // namespace

DWORD CommDlgExtendedError(void) { return t_lastError; }

BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) {
  t_lastError = 0;
  if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) return FALSE;
  plat::Question q;
  q.kind = plat::AskKind::SaveFile;
  q.owner = "GetSaveFileName";
  q.caption = vcl::AnsiToUtf8(ofn->lpstrTitle ? ofn->lpstrTitle : "");
  q.filter = FilterText(ofn->lpstrFilter);
  q.initial = vcl::AnsiToUtf8(ofn->lpstrFile);
  // A person may choose again as often as they like; an answerer that keeps giving the same
  // refused path is taken as cancelling, as a form left open is closed.
  for (int round = 0; round < vcl::kMaxRounds; ++round) {
    plat::Answer a = plat::AskUser(q);
    if (a.result != IDOK || a.text.empty()) return FALSE;
    std::string path = a.text;
    if (path[0] != '/') {
      std::string cwd = vcl::GetCurrentDir();
      path = cwd + (cwd.size() > 1 ? "/" : "") + path;
    }
    path = WithDefaultExtension(path, ofn->lpstrDefExt);
    std::optional<std::string> chosen = plat::user::AnsiPathOrRefuse(path, q.owner, q.caption);
    if (!chosen || !plat::user::SavablePathOrRefuse(path, *chosen, q.owner, q.caption)) continue;
    if ((ofn->Flags & OFN_OVERWRITEPROMPT) && Exists(path)) {
      plat::Question ask;
      ask.kind = plat::AskKind::MessageBox;
      ask.owner = "GetSaveFileName";
      ask.caption = q.caption;
      ask.text = path + " は既に存在します。\n上書きしますか?";
      ask.style = MB_YESNO | MB_ICONWARNING;
      if (plat::AskUser(ask).result != IDYES) continue;
    }
    const std::string& ansi = *chosen;
    if (ansi.size() + 1 > ofn->nMaxFile) {
      t_lastError = FNERR_BUFFERTOOSMALL;
      return FALSE;
    }
    memcpy(ofn->lpstrFile, ansi.c_str(), ansi.size() + 1);
    size_t slash = ansi.rfind('/');
    size_t dot = ansi.rfind('.');
    ofn->nFileOffset = (WORD)(slash == std::string::npos ? 0 : slash + 1);
    ofn->nFileExtension = (WORD)((dot == std::string::npos || dot < ofn->nFileOffset) ? 0 : dot + 1);
    return TRUE;
  }
  return FALSE;
}
