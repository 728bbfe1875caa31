// The layer's "user": everything a person would answer on Windows (message boxes, file
// dialogs, the signing library's dialogs) is asked through one hook per process. Tests script
// it, pagehost asks in the terminal; with nobody to ask, the answer is the dialog's cancel.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace plat {

enum class AskKind {
  MessageBox,  // style: MB_* flags; result: IDOK, IDCANCEL, IDYES, IDNO ...
  OpenFile,    // filter, initial; result IDOK with text = chosen path, or IDCANCEL
  SaveFile,    // filter, initial (proposed name); result IDOK with text = path, or IDCANCEL
  Form,        // a modal form: owner names it, fields/choices carry its state; result is the
               // form's modal result, fields the values the person left in it
};

// Texts are UTF-8 (the layer converts from the ANSI code page where the caller speaks it).
struct Question {
  AskKind kind = AskKind::MessageBox;
  std::string owner;     // who asks: a form's class name, or the library for a message box
  std::string caption;
  std::string text;
  unsigned style = 0;
  std::string filter;    // file dialogs: "Name|*.ext|..." as the caller gave it
  std::string initial;   // file dialogs: proposed name or folder
  std::vector<std::string> choices;           // lists the form offers (e.g. providers)
  std::map<std::string, std::string> fields;  // the form's state when shown
};

struct Answer {
  int result = 0;
  std::string text;  // path or secret; whoever reads a secret wipes it after use
  int choice = -1;   // index into Question::choices, -1 for none
  std::map<std::string, std::string> fields;
};

// A message box answered with this stays open as a top-level "#32770" window of the asking
// thread until a command is posted to it (WM_COMMAND, the answer in the low word): a person who
// does not answer, for the boxes that close themselves after a time.
inline constexpr int kLeaveOpen = -1;

using UserHook = std::function<Answer(const Question&)>;

// Installs the process's user (an empty function: nobody to ask). Returns the previous one.
UserHook SetUserHook(UserHook hook);
// Asks the user; with no hook installed, answers the dialog's cancel (DefaultAnswer).
Answer AskUser(const Question& q);
// The answer of nobody: cancel, or for a message box its cancel/no/only button.
Answer DefaultAnswer(const Question& q);

// Overwrites a secret's bytes before it is released.
void WipeString(std::string& s);

}  // namespace plat
