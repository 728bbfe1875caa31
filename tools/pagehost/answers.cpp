#include "answers.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include "terminal.h"
#include "winuser.h"

namespace pagehost {

namespace {

// The signing library's forms, by the class names they are asked under.
constexpr const char* kCertificateForm = "TSyomeiDlgf";
constexpr const char* kPasswordForm = "TPassDlgf";
constexpr const char* kPinPrompt = "SignerPinPrompt";  // the signing component's card PIN

// A whole positive number, or 0.
size_t NumberOf(const std::string& s) {
  if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos) return 0;
  return size_t(std::atoi(s.c_str()));
}

}  // namespace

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
      plat::WipeString(queue_.front().text);  // it may be a password
      queue_.pop_front();
      return a;
    }
  }
  if (terminal_) return FromTerminal(q);
  return plat::DefaultAnswer(q);
}

plat::Answer Answers::FromTerminal(const plat::Question& q) {
  std::lock_guard<std::mutex> lock(lock_);  // one question at a time on the terminal
  if (q.kind == plat::AskKind::Form) {
    if (q.owner == kCertificateForm) return CertificateFromTerminal(q);
    if (q.owner == kPasswordForm || q.owner == kPinPrompt) return SecretFromTerminal(q);
  }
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

// The certificate selection: a numbered list of the IC card providers the dialog offers, or
// the path of a certificate file. The answer works the dialog as a person would: the card
// radio and the provider's item, or the file radio and the path typed into the file field;
// then OK. An empty line (or the end of input) is the dialog's cancel.
plat::Answer Answers::CertificateFromTerminal(const plat::Question& q) {
  plat::Answer a;
  a.result = IDCANCEL;
  if (auto info = q.fields.find("QLabel_SelectInfo"); info != q.fields.end())
    std::fprintf(stderr, "%s\n", info->second.c_str());
  if (q.choices.empty()) std::fprintf(stderr, "  (no IC card provider is installed)\n");
  for (size_t i = 0; i < q.choices.size(); ++i)
    std::fprintf(stderr, "  %zu) %s\n", i + 1, q.choices[i].c_str());
  for (;;) {
    std::fprintf(stderr, "IC card number, or the path of a certificate file (empty: cancel): ");
    std::fflush(stderr);
    std::string line;
    if (!ReadTerminalLine(terminal_, line, true) || line.empty()) return a;
    size_t n = NumberOf(line);
    if (n >= 1 && n <= q.choices.size()) {
      a.fields["bICRadio"] = "1";
      a.choice = int(n - 1);
    } else if (n > 0) {
      std::fprintf(stderr, "no card %zu; a file named like a number can be given as ./%s\n", n, line.c_str());
      continue;
    } else {
      a.fields["bFileRadio"] = "1";
      a.fields["eFileEdit"] = line;
    }
    a.result = IDOK;
    return a;
  }
}

// A password or PIN: read without echo, never printed; the form wipes the answer after use.
// The end of input is the dialog's cancel.
plat::Answer Answers::SecretFromTerminal(const plat::Question& q) {
  plat::Answer a;
  a.result = IDCANCEL;
  std::string prompt = std::string(q.owner == kPinPrompt ? "PIN" : "password") + " (" + q.caption +
                       "; not shown, end of input cancels): ";
  std::string secret;
  if (ReadTerminalLine(terminal_, secret, false, prompt.c_str())) {
    a.result = IDOK;
    a.text = secret;
  }
  plat::WipeString(secret);
  return a;
}

void Answers::Install() {
  plat::SetUserHook([this](const plat::Question& q) { return Ask(q); });
}

}  // namespace pagehost
