/*
 * Runs a page script line by line. RunScript splits each line into words and skips blank lines and
 * # comments. It looks the first word up in the Statements table, checks the argument count
 * against that entry's bounds and runs the handler. It stops with status 1 at the first split
 * error, unknown statement, usage error or HostError. The statements drive the Host (register,
 * create, put, get, call, release), queue dialog answers and reach the panel statements. PollUntil
 * is the shared retry loop for every statement that waits. ValueOf turns unquoted words into
 * numbers or booleans where it can.
 */
#include "script.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <strings.h>
#include <utility>

#include "commandnames.h"
#include "logecho.h"
#include "panel_console.h"
#include "panel_statements.h"
#include "windows.h"

namespace pagehost {

namespace {

// Prints NAME=text, then clears v, so the caller's VARIANT is emptied here.
void PrintResult(Context& ctx, const std::string& name, VARIANT& v) {
  ctx.out << name << '=' << Host::Text(v) << std::endl;
  VariantClear(&v);
}

// A second word must be "user" and selects a per-user registration; `install` chooses between
// registering and unregistering.
void DoRegister(Context& ctx, const std::vector<Arg>& a, bool install) {
  bool per_user = false;
  if (a.size() == 2) {
    if (a[1].text != "user") throw HostError{"expected 'user' after the library"};
    per_user = true;
  }
  ctx.host.Register(a[0].text, per_user, install);
}

void Wait(Context& ctx, const std::vector<Arg>& a) {
  std::string now;
  DWORD limit = 10000;
  // The property is compared in its Host::Text form, so VALUE must be written as that text.
  // Without a third word the limit is 10000 ms.
  bool done = PollUntil(ctx, a.size() == 3 ? &a[2] : nullptr, limit, [&] {
    VARIANT v = ctx.host.Get(a[0].text);
    now = Host::Text(v);
    VariantClear(&v);
    return now == a[1].text;
  });
  if (!done) {
    throw HostError{"wait: " + a[0].text + " is still '" + now + "' after " +
                    (a.size() == 3 ? a[2].text : std::to_string(limit)) + " ms"};
  }
}

void Answer(Context& ctx, const std::vector<Arg>& a) {
  plat::Answer ans;
  ans.result = ResultFromWord(a[0].text);
  if (ans.result < 0) throw HostError{"unknown answer " + a[0].text};
  // A quoted word is never split at '=', so it always becomes the text. "choice=N" sets the choice
  // through atoi, so a non-number gives 0. Any other NAME=VALUE goes into fields. A later plain
  // word replaces an earlier text.
  for (size_t i = 1; i < a.size(); ++i) {
    size_t eq = a[i].quoted ? std::string::npos : a[i].text.find('=');
    if (eq == std::string::npos) {
      ans.text = a[i].text;
    } else if (a[i].text.compare(0, eq, "choice") == 0) {
      ans.choice = std::atoi(a[i].text.c_str() + eq + 1);
    } else {
      ans.fields[a[i].text.substr(0, eq)] = a[i].text.substr(eq + 1);
    }
  }
  ctx.answers.Queue(ans);
}

bool SameText(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The batch print control takes any text as its command and acts on a few: a misspelt one would
// leave the page waiting for an ExecDone that never comes.
void CheckCommand(const Context& ctx, const std::string& command) {
  // Only controls whose ProgId starts with this prefix (its 17 characters, compared without regard
  // to case) are checked; any other control takes any command unchecked.
  if (strncasecmp(ctx.host.ProgId().c_str(), "Ventrapo.pelboprn", 17) != 0) return;
  std::string known;
  for (const char* c : pelboprn_commands::kAll) {
    if (SameText(command, c)) return;
    known += known.empty() ? c : std::string(", ") + c;
  }
  // This is only a warning: the put has already gone through and the script carries on.
  std::cerr << "pagehost: Command \"" << command << "\" is none of the control's commands (" << known
            << "); the control stores it and does nothing" << std::endl;
}

// put NAME [INDEX...] VALUE: the words before the value are the property's index arguments.
void Put(Context& ctx, const std::vector<Arg>& a) {
  std::vector<VARIANT> values;
  for (size_t i = 1; i < a.size(); ++i) values.push_back(ValueOf(a[i]));
  try {
    ctx.host.Put(a[0].text, values.data(), values.size());
  } catch (...) {
    // The values are cleared both when the host call throws and when it returns.
    for (auto& v : values) VariantClear(&v);
    throw;
  }
  for (auto& v : values) VariantClear(&v);
  // Only a put with a single value and no index is checked as a command or followed as the work
  // folder.
  if (a.size() == 2 && SameText(a[0].text, "Command")) CheckCommand(ctx, a[1].text);
  // The control keeps its debug log in its work folder.
  if (a.size() == 2 && SameText(a[0].text, "WorkFolder") && ctx.log) ctx.log->Follow(a[1].text);
}

}  // namespace

bool PollUntil(Context& ctx, const Arg* limitWord, DWORD fallback, const std::function<bool()>& attempt,
               DWORD every) {
  DWORD limit = fallback;
  if (limitWord) {
    char* end = nullptr;
    long v = std::strtol(limitWord->text.c_str(), &end, 10);
    // The limit must be a whole non-negative decimal number; anything else is a HostError.
    if (*end || v < 0) throw HostError{"bad time limit " + limitWord->text};
    limit = DWORD(v);
  }
  // The layer's clock: a sped-up test waits as many layer milliseconds in less real time.
  DWORD start = GetTickCount();
  for (;;) {
    // The attempt runs before the time check, so even a limit of 0 tries once. Unsigned
    // subtraction keeps the elapsed time right when the tick count wraps.
    if (attempt()) return true;
    if (GetTickCount() - start >= limit) return false;
    // Between attempts, pending log lines are drained; the wait goes through the panel's Pause
    // when there is a panel, otherwise through Sleep.
    if (ctx.log) ctx.log->Drain();
    if (ctx.panel) ctx.panel->Pause(every);
    else Sleep(every);
  }
}

std::map<std::string, Statement>& Statements() {
  // Each entry holds the handler, the minimum and maximum argument counts (SIZE_MAX means no upper
  // bound) and the usage line printed when the count is wrong.
  static std::map<std::string, Statement> table = {
      {"register",
       {[](Context& c, const std::vector<Arg>& a) { DoRegister(c, a, true); }, 1, 2,
        "register LIBRARY [user]"}},
      {"unregister",
       {[](Context& c, const std::vector<Arg>& a) { DoRegister(c, a, false); }, 1, 2,
        "unregister LIBRARY [user]"}},
      {"param",
       {[](Context& c, const std::vector<Arg>& a) { c.host.AddParam(a[0].text, a[1].text); }, 2, 2,
        "param NAME VALUE"}},
      {"create", {[](Context& c, const std::vector<Arg>& a) { c.host.Create(a[0].text); }, 1, 1, "create PROGID"}},
      {"put", {Put, 2, SIZE_MAX, "put NAME [INDEX...] VALUE"}},
      {"get",
       {[](Context& c, const std::vector<Arg>& a) {
          VARIANT v = c.host.Get(a[0].text);
          PrintResult(c, a[0].text, v);
        },
        1, 1, "get NAME"}},
      {"call",
       {[](Context& c, const std::vector<Arg>& a) {
          std::vector<VARIANT> args;
          for (size_t i = 1; i < a.size(); ++i) args.push_back(ValueOf(a[i]));
          VARIANT v;
          try {
            v = c.host.Call(a[0].text, args.data(), args.size());
          } catch (...) {
            for (auto& x : args) VariantClear(&x);
            throw;
          }
          for (auto& x : args) VariantClear(&x);
          PrintResult(c, a[0].text, v);
        },
        1, SIZE_MAX, "call NAME [ARGUMENT...]"}},
      {"wait", {Wait, 2, 3, "wait NAME VALUE [LIMIT-MS]"}},
      {"answer", {Answer, 1, SIZE_MAX, "answer RESULT [TEXT] [FIELD=VALUE...] [choice=N]"}},
      {"click", {ClickStatement, 1, 2, "click NAME-or-ID [LIMIT-MS]"}},
      {"screen", {ScreenStatement, 1, 2, "screen MODE [LIMIT-MS]"}},
      {"snapshot", {SnapshotStatement, 1, 2, "snapshot FILE.png [LIMIT-MS]"}},
      {"release", {[](Context& c, const std::vector<Arg>&) { c.host.Release(); }, 0, 0, "release"}},
  };
  return table;
}

VARIANT ValueOf(const Arg& arg) {
  VARIANT v;
  VariantInit(&v);
  if (!arg.quoted) {
    const std::string& t = arg.text;
    // Only words made of digits and '-' are tried as numbers. strtoll must use the whole word
    // without overflow, and the value must fit 32 bits. "42" becomes VT_I4 42; "3000000000" or
    // "1-2" stays a string.
    if (!t.empty() && t.find_first_not_of("-0123456789") == std::string::npos) {
      errno = 0;
      char* end = nullptr;
      long long n = std::strtoll(t.c_str(), &end, 10);
      if (*end == '\0' && errno == 0 && n >= INT32_MIN && n <= INT32_MAX) {
        v.vt = VT_I4;
        v.lVal = LONG(n);
        return v;
      }
    }
    // Only the exact lowercase words become VT_BOOL; quoted words always stay strings.
    if (t == "true" || t == "false") {
      v.vt = VT_BOOL;
      v.boolVal = t == "true" ? VARIANT_TRUE : VARIANT_FALSE;
      return v;
    }
  }
  v.vt = VT_BSTR;
  v.bstrVal = plat::Utf8ToBstr(arg.text);
  return v;
}

int RunScript(std::istream& in, Context& ctx) {
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::vector<Arg> words;
    std::string error;
    if (!SplitLine(line, words, error)) {
      std::cerr << "pagehost: line " << number << ": " << error << std::endl;
      return 1;
    }
    // Blank lines are skipped, and so is any line whose first unquoted word starts with '#'.
    if (words.empty() || (!words[0].quoted && words[0].text[0] == '#')) continue;
    auto it = Statements().find(words[0].text);
    if (words[0].quoted || it == Statements().end()) {
      std::cerr << "pagehost: line " << number << ": unknown statement " << words[0].text << std::endl;
      return 1;
    }
    std::vector<Arg> args(words.begin() + 1, words.end());
    const Statement& st = it->second;
    // The argument count is checked before the handler runs, so handlers can index their arguments
    // up to the minimum without further checks.
    if (args.size() < st.min_args || args.size() > st.max_args) {
      std::cerr << "pagehost: line " << number << ": usage: " << st.usage << std::endl;
      return 1;
    }
    // A click leaves the screen it was made on to the statement right after it, a snapshot.
    std::optional<std::string> clicked = std::exchange(ctx.clickedScreen, std::nullopt);
    // Every other statement drops the click's screen, so a snapshot waits for the next screen only
    // when it comes straight after a click.
    if (it->first == "snapshot") ctx.clickedScreen = std::move(clicked);
    try {
      st.run(ctx, args);
      if (ctx.log) ctx.log->Drain();
      if (ctx.panel) ctx.panel->ShowChanges();
    } catch (const HostError& e) {
      // The log is drained before the error is printed, so the control's own log lines come out
      // ahead of the failure message.
      if (ctx.log) ctx.log->Drain();
      std::cerr << "pagehost: line " << number << ": " << e.message << std::endl;
      return 1;
    }
  }
  // Every line ran without error once the input is used up.
  return 0;
}

}  // namespace pagehost
