#include "answers.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include "winuser.h"

namespace pagehost {

int ResultFromWord(const std::string& word) {
  std::string w;
  for (char c : word) w += char(std::tolower(static_cast<unsigned char>(c)));
  static const std::pair<const char*, int> names[] = {{"ok", IDOK},       {"cancel", IDCANCEL},
                                                      {"abort", IDABORT}, {"retry", IDRETRY},
                                                      {"ignore", IDIGNORE}, {"yes", IDYES},
                                                      {"no", IDNO}};
  for (auto& [n, v] : names)
    if (w == n) return v;
  if (!w.empty() && w.find_first_not_of("-0123456789") == std::string::npos) return std::atoi(w.c_str());
  return -1;
}

void Answers::Queue(const plat::Answer& a) {
  std::lock_guard<std::mutex> lock(lock_);
  queue_.push_back(a);
}

plat::Answer Answers::Ask(const plat::Question& q) {
  std::fprintf(stderr, "pagehost: question from %s: [%s] %s\n", q.owner.c_str(), q.caption.c_str(),
               q.text.c_str());
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (!queue_.empty()) {
      plat::Answer a = queue_.front();
      queue_.pop_front();
      return a;
    }
  }
  if (terminal_) return FromTerminal(q);
  return plat::DefaultAnswer(q);
}

plat::Answer Answers::FromTerminal(const plat::Question& q) {
  std::lock_guard<std::mutex> lock(lock_);  // one question at a time on the terminal
  for (;;) {
    std::fprintf(stderr, "answer (ok, cancel, yes, no, retry, abort, ignore or a number%s): ",
                 q.kind == plat::AskKind::MessageBox ? "" : ", then a text");
    std::fflush(stderr);
    char line[4096];
    if (!std::fgets(line, sizeof line, terminal_)) return plat::DefaultAnswer(q);
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    std::string word = s.substr(0, s.find(' '));
    int result = ResultFromWord(word);
    if (result < 0) continue;
    plat::Answer a;
    a.result = result;
    if (s.size() > word.size()) a.text = s.substr(word.size() + 1);
    return a;
  }
}

void Answers::Install() {
  plat::SetUserHook([this](const plat::Question& q) { return Ask(q); });
}

}  // namespace pagehost
