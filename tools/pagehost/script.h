// The page script: one statement a line. Each statement is an entry of a table, so a new one
// is a function and a line in the table (see script.cpp).
#pragma once

#include <functional>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "answers.h"
#include "host.h"
#include "scriptline.h"

namespace pagehost {

class LogEcho;
class PanelConsole;

struct Context {
  Host& host;
  Answers& answers;
  std::ostream& out;
  PanelConsole* panel = nullptr;  // shows the status panel as it changes (null: not shown)
  LogEcho* log = nullptr;         // echoes the control's debug log (null: not echoed)
  // Set by a click to the screen it was made on (PanelScreen), for a snapshot right after it;
  // every other statement clears it.
  std::optional<std::string> clickedScreen;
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
// A command the control does not know (put Command) is reported on standard error; the script
// goes on, as the control stores it.
int RunScript(std::istream& in, Context& ctx);

// A script value: quoted -> text, an integer -> long, true/false -> boolean, else text.
VARIANT ValueOf(const Arg& arg);

// Retries `attempt` every `every` ms (100 unless given) on the layer's clock (the panel shown
// meanwhile) until it answers true; false after `limit` (a LIMIT-MS word, or `fallback` ms
// when it is null).
bool PollUntil(Context& ctx, const Arg* limit, DWORD fallback, const std::function<bool()>& attempt,
               DWORD every = 100);

}  // namespace pagehost
