#include "panel_statements.h"

#include "panel_console.h"
#include "panel_model.h"
#include "panel_png.h"
#include "script.h"

namespace pagehost {

void ClickStatement(Context& ctx, const std::vector<Arg>& args) {
  if (args.size() == 1) {
    ClickPanelButton(args[0].text);
    return;
  }
  // With a limit: the button may not be there yet (a run that has not reached its screen).
  std::string last;
  bool done = PollUntil(ctx, &args[1], 0, [&] {
    try {
      ClickPanelButton(args[0].text);
      return true;
    } catch (const HostError& e) {
      last = e.message;
      return false;
    }
  });
  if (!done) throw HostError{last + " (waited for it)"};
}

void SnapshotStatement(Context&, const std::vector<Arg>& args) {
  HWND panel = FindPanel();
  if (!panel) throw HostError{"snapshot: there is no status panel"};
  std::string error;
  if (!WritePanelPng(panel, args[0].text, &error)) throw HostError{"snapshot: " + error};
}

}  // namespace pagehost
