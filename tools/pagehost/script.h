// The page script: one statement a line. Each statement is an entry of a table, so a new one
// is a function and a line in the table (see script.cpp).
#pragma once

#include <functional>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "answers.h"
#include "host.h"
#include "scriptline.h"

namespace pagehost {

class PanelConsole;

struct Context {
  Host& host;
  Answers& answers;
  std::ostream& out;
  PanelConsole* panel = nullptr;  // shows the status panel as it changes (null: not shown)
};

struct Statement {
  std::function<void(Context&, const std::vector<Arg>&)> run;
  size_t min_args;
  size_t max_args;  // SIZE_MAX: any number
  const char* usage;
};

// The statement table (name -> statement).
std::map<std::string, Statement>& Statements();

// Runs every statement of `in`; stops at the first failing one. Returns the exit code (0 or 1).
int RunScript(std::istream& in, Context& ctx);

// A script value: quoted -> text, an integer -> long, true/false -> boolean, else text.
VARIANT ValueOf(const Arg& arg);

}  // namespace pagehost
