// pagehost [-i] [-v] [SCRIPT]: runs a page script from SCRIPT (or standard input) against the
// objects it creates; prints each get and call result as NAME=VALUE.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "answers.h"
#include "host.h"
#include "logecho.h"
#include "panel_console.h"
#include "script.h"

namespace {

const char kUsage[] = R"(usage: pagehost [-i] [-v] [SCRIPT]
       pagehost --help | --version

Plays a web page that embeds a control: runs the page script SCRIPT (or standard input, also
for "-"), one statement a line, and prints each get and call result as NAME=VALUE. The status
panel and every question go to standard error. Stops at the first failing statement (status 1).
  -i, --interactive  ask the object's questions in the terminal
  -v, --verbose      echo the control's debug log (its WorkFolder) on standard error as it grows

Statements:
)";

void PrintUsage(std::ostream& out) {
  out << kUsage;
  for (const auto& [name, st] : pagehost::Statements()) out << "  " << st.usage << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  bool interactive = false, verbose = false;
  const char* script = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      PrintUsage(std::cout);
      return 0;
    } else if (a == "--version") {
      std::cout << "pagehost " << VS_VERSION << "\n";
      return 0;
    } else if (a == "-i" || a == "--interactive") {
      interactive = true;
    } else if (a == "-v" || a == "--verbose") {
      verbose = true;
    } else if (!script && (a[0] != '-' || a == "-")) {
      script = argv[i];
    } else {
      std::cerr << "pagehost: " << (a[0] == '-' ? "unknown option '" : "a second script '") << a
                << "'\nTry 'pagehost --help'.\n";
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
    pagehost::LogEcho log(std::cerr);
    pagehost::Context ctx{host, answers, std::cout, &panel, verbose ? &log : nullptr};
    rc = pagehost::RunScript(from_stdin ? std::cin : file, ctx);
    plat::SetUserHook(nullptr);
  }
  if (terminal && terminal != stdin) std::fclose(terminal);
  return rc;
}
