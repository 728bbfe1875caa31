// The framework's message dialogs and open-file dialog, answered through the user hook, and the
// run-time helpers for the current folder.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "forms.h"
#include "pathchoice.h"
#include "userhook.h"
#include "winuser.h"

namespace vcl {
namespace {

// Guards the title string that ApplicationTitle reads and SetApplicationTitle writes, so calls
// from different threads never see a half-written title.
std::mutex g_title_lock;
std::string& Title() {
  // Allocated once and never deleted, so the string is still usable while other static objects are
  // being destroyed.
  static std::string* t = new std::string;
  return *t;
}

// Captions of the Japanese edition of the framework, which the libraries were built with.
const char* TypeCaption(TMsgDlgType t) {
  switch (t) {
    case TMsgDlgType::mtWarning: return "警告";
    case TMsgDlgType::mtError: return "エラー";
    case TMsgDlgType::mtInformation: return "情報";
    case TMsgDlgType::mtConfirmation: return "確認";
    case TMsgDlgType::mtCustom: break;
  }
  return "";
}

// These icon bits are ORed into the message-box style by MessageDlg; mtCustom gets no icon bits
// (0).
unsigned TypeIcon(TMsgDlgType t) {
  switch (t) {
    case TMsgDlgType::mtWarning: return MB_ICONWARNING;
    case TMsgDlgType::mtError: return MB_ICONERROR;
    case TMsgDlgType::mtInformation: return MB_ICONINFORMATION;
    case TMsgDlgType::mtConfirmation: return MB_ICONQUESTION;
    case TMsgDlgType::mtCustom: break;
  }
  return 0;
}

const char* ButtonCaption(TMsgDlgBtn b) {
  switch (b) {
    case TMsgDlgBtn::mbYes: return "はい(&Y)";
    case TMsgDlgBtn::mbNo: return "いいえ(&N)";
    case TMsgDlgBtn::mbOK: return "OK";
    case TMsgDlgBtn::mbCancel: return "キャンセル";
    case TMsgDlgBtn::mbAbort: return "中止(&A)";
    case TMsgDlgBtn::mbRetry: return "再試行(&R)";
    case TMsgDlgBtn::mbIgnore: return "無視(&I)";
  }
  return "";
}

// Maps each button to the modal result MessageDlg returns for it; a value outside the listed
// buttons gives mrNone.
int ButtonResult(TMsgDlgBtn b) {
  switch (b) {
    case TMsgDlgBtn::mbYes: return mrYes;
    case TMsgDlgBtn::mbNo: return mrNo;
    case TMsgDlgBtn::mbOK: return mrOk;
    case TMsgDlgBtn::mbCancel: return mrCancel;
    case TMsgDlgBtn::mbAbort: return mrAbort;
    case TMsgDlgBtn::mbRetry: return mrRetry;
    case TMsgDlgBtn::mbIgnore: return mrIgnore;
  }
  return mrNone;
}

// The message-box style whose buttons are exactly `buttons`, for hooks that read the style.
unsigned StyleOf(const std::vector<TMsgDlgBtn>& buttons) {
  auto has = [&](TMsgDlgBtn b) {
    for (TMsgDlgBtn x : buttons)
      if (x == b) return true;
    return false;
  };
  using B = TMsgDlgBtn;
  // Sets are checked from the widest down, so {mbYes, mbNo, mbCancel} gives MB_YESNOCANCEL rather
  // than MB_YESNO; a set matching none of these, such as {mbOK} alone, falls back to MB_OK.
  if (has(B::mbAbort) && has(B::mbRetry) && has(B::mbIgnore)) return MB_ABORTRETRYIGNORE;
  if (has(B::mbYes) && has(B::mbNo)) return has(B::mbCancel) ? MB_YESNOCANCEL : MB_YESNO;
  if (has(B::mbRetry) && has(B::mbCancel)) return MB_RETRYCANCEL;
  if (has(B::mbOK) && has(B::mbCancel)) return MB_OKCANCEL;
  return MB_OK;
}

}  // namespace

// Builds one message-box question that carries both the style bits and the button captions in list
// order, asks the hook once, and turns the answer into a modal result.
int MessageDlg(const std::string& msg, TMsgDlgType type, const std::vector<TMsgDlgBtn>& buttons,
               TMsgDlgBtn default_button) {
  plat::Question q;
  q.kind = plat::AskKind::MessageBox;
  q.owner = "MessageDlg";
  q.caption = TypeCaption(type);
  q.text = AnsiToUtf8(msg);
  q.style = StyleOf(buttons) | TypeIcon(type);
  for (size_t i = 0; i < buttons.size(); ++i) {
    q.choices.push_back(ButtonCaption(buttons[i]));
    // Only the second button can be marked default in the style; the first button is the default
    // without any bit, and a default at the third place or later sets no bit.
    if (buttons[i] == default_button && i == 1) q.style |= MB_DEFBUTTON2;
  }
  plat::Answer a = plat::AskUser(q);
  // A hook may answer by the button's place in the list or by its result.
  if (a.choice >= 0 && a.choice < static_cast<int>(buttons.size()))
    return ButtonResult(buttons[static_cast<size_t>(a.choice)]);
  // A raw result counts only if one of the listed buttons produces it; for example, mrYes from an
  // OK-only box falls through to the closing rules below.
  for (TMsgDlgBtn b : buttons)
    if (ButtonResult(b) == a.result) return a.result;
  // Closing the box: the cancel button's answer when there is one.
  for (TMsgDlgBtn b : buttons)
    if (b == TMsgDlgBtn::mbCancel) return mrCancel;
  // With a single button, closing the box answers that button (an OK box gives mrOk); otherwise
  // the result is mrCancel.
  return buttons.size() == 1 ? ButtonResult(buttons[0]) : mrCancel;
}

void ShowMessage(const std::string& msg) {
  plat::Question q;
  q.kind = plat::AskKind::MessageBox;
  q.owner = "ShowMessage";
  q.caption = ApplicationTitle();
  q.text = AnsiToUtf8(msg);
  q.style = MB_OK;
  q.choices.push_back("OK");
  plat::AskUser(q);
}

std::string ApplicationTitle() {
  std::lock_guard<std::mutex> g(g_title_lock);
  // When no title has been set, this falls back to the running program's short name.
  if (Title().empty()) return program_invocation_short_name;
  return Title();
}

void SetApplicationTitle(const std::string& title) {
  std::lock_guard<std::mutex> g(g_title_lock);
  Title() = title;
}

// Asks the hook for a file up to kMaxRounds times; a path the code page cannot hold is refused
// with a message and asked for again in the next round.
bool TOpenDialog::Execute() {
  plat::Question q;
  q.kind = plat::AskKind::OpenFile;
  q.owner = Owner() ? Owner()->ClassName() : "TOpenDialog";
  q.filter = AnsiToUtf8(Filter);
  // InitialDir takes precedence; when it is empty, the current FileName seeds the dialog.
  const std::string& initial = InitialDir.empty() ? FileName : InitialDir;
  q.initial = Utf8 ? initial : AnsiToUtf8(initial);
  for (int round = 0; round < kMaxRounds; ++round) {
    plat::Answer a = plat::AskUser(q);
    // Cancel or an empty answer ends the dialog and leaves FileName unchanged.
    if (a.result != IDOK || a.text.empty()) return false;
    std::string path = a.text;
    // The dialog hands back a full path, as the Windows dialog does.
    if (path[0] != '/') {
      std::string cwd = GetCurrentDir();
      // The slash is left out when the current folder is "/", so the result is "/a.txt" rather
      // than "//a.txt"; if GetCurrentDir failed and returned empty, the path stays relative.
      path = cwd + (cwd.size() > 1 ? "/" : "") + path;
    }
    if (Utf8) {
      FileName = path;
      return true;
    }
    if (std::optional<std::string> ansi = plat::user::AnsiPathOrRefuse(path, q.owner, q.caption)) {
      FileName = *ansi;
      return true;
    }
  }
  // If every round was refused, FileName keeps its earlier value.
  return false;
}

std::string GetCurrentDir() {
  char buf[PATH_MAX];
  // Returns an empty string when getcwd fails, for example when the path does not fit in PATH_MAX
  // bytes.
  if (!getcwd(buf, sizeof buf)) return {};
  return buf;
}

bool SetCurrentDir(const std::string& dir) { return chdir(dir.c_str()) == 0; }

}  // namespace vcl
