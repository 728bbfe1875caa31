#include "panel_statements.h"

#include <optional>
#include <string>
#include <utility>

#include "panel_console.h"
#include "panel_model.h"
#include "panel_png.h"
#include "panel_text.h"
#include "script.h"

namespace pagehost {

namespace {

// A copy of the panel as it is now; false when there is none.
bool PanelNow(plat::WindowInfo* tree) {
  HWND panel = FindPanel();
  return panel && plat::GetWindowTree(panel, tree);
}

// The screen the panel shows now; nullopt when there is no panel.
std::optional<std::string> ScreenNow() {
  plat::WindowInfo tree;
  if (!PanelNow(&tree)) return std::nullopt;
  return PanelScreen(tree);
}

}  // namespace

void ClickStatement(Context& ctx, const std::vector<Arg>& args) {
  // The click only raises the control's flag; its display thread draws what follows later.
  const std::optional<std::string> screen = ScreenNow();
  if (args.size() == 1) {
    ClickPanelButton(args[0].text);
    ctx.clickedScreen = screen;
    return;
  }
  // With a limit: the button may not be there yet (a run that has not reached its screen).
  std::string last;
  std::optional<std::string> clickedOn;
  bool done = PollUntil(ctx, &args[1], 0, [&] {
    try {
      clickedOn = ScreenNow();
      ClickPanelButton(args[0].text);
      return true;
    } catch (const HostError& e) {
      last = e.message;
      return false;
    }
  });
  if (!done) throw HostError{last + " (waited for it)"};
  ctx.clickedScreen = clickedOn;
}

void ScreenStatement(Context& ctx, const std::vector<Arg>& args) {
  // The buttons sit in the same places on several screens (the list screen's stop button where
  // the later screens have their close buttons): a page that means one screen's button waits
  // for that screen first.
  const std::string& word = args[0].text;
  const int mode = word.size() == 1 && word[0] >= '1' && word[0] <= '8' ? word[0] - '0' : 0;
  if (mode == 0) throw HostError{"screen: MODE is a screen mode 1-8, not '" + word + "'"};
  int now = -1;  // the mode shown; -1: no panel
  const bool shown = PollUntil(ctx, args.size() == 2 ? &args[1] : nullptr, 10000, [&] {
    plat::WindowInfo tree;
    now = PanelNow(&tree) ? PanelScreenMode(tree) : -1;
    return now == mode;
  });
  if (!shown) {
    const std::string limit = args.size() == 2 ? args[1].text : "10000";
    if (now < 0) throw HostError{"screen: there is no status panel"};
    const std::string showing = now == 0 ? "none of the screens 1-8" : "screen " + std::to_string(now);
    throw HostError{"screen: the panel still shows " + showing + " after " + limit + " ms"};
  }
}

void SnapshotStatement(Context& ctx, const std::vector<Arg>& args) {
  const std::optional<std::string> clicked = std::exchange(ctx.clickedScreen, std::nullopt);
  if (clicked) {
    // Right after a click: the picture shows the screen the click led to once the display
    // thread has drawn it. It changes the screen (the items shown) in one step and fills it
    // in at a later turn, invalidating the panel as it draws: so wait for another screen, then
    // for an invalidation after the one that came with the change. The display thread also
    // repaints every ten seconds or so without drawing anything, and that one may fall between
    // the change and the drawing: an invalidation counts as the drawing when the panel's text
    // moved since the change, or when it is the second one since the change. Polled at 10 ms,
    // well inside the display thread's 100 ms between the change and its drawing.
    bool changed = false;
    unsigned changedAt = 0;
    std::string changedText;
    bool drawn = PollUntil(
        ctx, args.size() == 2 ? &args[1] : nullptr, 30000,
        [&] {
          plat::WindowInfo tree;
          if (!PanelNow(&tree)) return true;  // gone: said below
          if (!changed) {
            if (PanelScreen(tree) == *clicked) return false;
            changed = true;
            changedAt = tree.invalidations;
            changedText = PanelText(tree);
            return false;
          }
          const unsigned since = tree.invalidations - changedAt;
          return since >= 2 || (since == 1 && PanelText(tree) != changedText);
        },
        10);
    if (!drawn) {
      throw HostError{changed ? "snapshot: the screen the click led to was not drawn in time"
                              : "snapshot: the panel still shows the screen that was clicked"};
    }
  }
  HWND panel = FindPanel();
  if (!panel) throw HostError{"snapshot: there is no status panel"};
  std::string error;
  if (!WritePanelPng(panel, args[0].text, &error)) throw HostError{"snapshot: " + error};
}

}  // namespace pagehost
