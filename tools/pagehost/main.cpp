// pagehost [-i] [SCRIPT]: runs a page script from SCRIPT (or standard input) against the
// objects it creates; prints each get and call result as NAME=VALUE.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include "answers.h"
#include "host.h"
#include "panel_console.h"
#include "script.h"

int main(int argc, char** argv) {
  bool interactive = false;
  const char* script = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-i") == 0 || std::strcmp(argv[i], "--interactive") == 0) {
      interactive = true;
    } else if (!script && (argv[i][0] != '-' || std::strcmp(argv[i], "-") == 0)) {
      script = argv[i];
    } else {
      std::cerr << "usage: pagehost [-i] [SCRIPT]\n";
      return 2;
    }
  }
  bool from_stdin = !script || std::strcmp(script, "-") == 0;
  std::ifstream file;
  if (!from_stdin) {
    file.open(script);
    if (!file) {
      std::cerr << "pagehost: cannot read " << script << "\n";
      return 2;
    }
  }
  // Questions are answered in the terminal when asked for, or when the script comes from a
  // file and a person sits at standard input.
  std::FILE* terminal = nullptr;
  if (interactive) terminal = from_stdin ? std::fopen("/dev/tty", "r") : stdin;
  else if (!from_stdin && isatty(0)) terminal = stdin;

  int rc;
  {
    pagehost::Answers answers(terminal);
    answers.Install();
    pagehost::Host host;
    // The panel goes to standard error: standard output holds only the NAME=VALUE results.
    pagehost::PanelConsole panel(std::cerr, interactive ? terminal : nullptr);
    pagehost::Context ctx{host, answers, std::cout, &panel};
    rc = pagehost::RunScript(from_stdin ? std::cin : file, ctx);
    plat::SetUserHook(nullptr);
  }
  if (terminal && terminal != stdin) std::fclose(terminal);
  return rc;
}
