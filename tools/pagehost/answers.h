// The user of the page: answers questions from the script's queue, else from the terminal when
// the host is interactive, else with the dialog's cancel.
#pragma once

#include <cstdio>
#include <deque>
#include <mutex>

#include "userhook.h"

namespace pagehost {

class Answers {
 public:
  // `terminal` is where interactive answers are read (null: not interactive).
  explicit Answers(std::FILE* terminal) : terminal_(terminal) {}
  void Queue(const plat::Answer& a);
  plat::Answer Ask(const plat::Question& q);
  // Installs Ask as the process's user hook.
  void Install();

 private:
  plat::Answer FromTerminal(const plat::Question& q);
  // The signing library's dialogs, as a person answers them at the terminal.
  plat::Answer CertificateFromTerminal(const plat::Question& q);
  plat::Answer SecretFromTerminal(const plat::Question& q);

  std::mutex lock_;
  std::deque<plat::Answer> queue_;
  std::FILE* terminal_;
};

// "ok", "cancel", "yes", "no", "abort", "retry", "ignore" or a number; -1 when it is neither.
int ResultFromWord(const std::string& word);

}  // namespace pagehost
