// The page script's panel statements: a person's click on a button, a wait for a screen, and a
// picture of the panel.
#pragma once

#include <vector>

#include "script.h"

namespace pagehost {

// click NAME-or-ID [LIMIT-MS]: button1, button2, button3, close, their numbers 1-4 or control
// ids; with a limit, waits up to that long for the button to be shown and enabled.
void ClickStatement(Context& ctx, const std::vector<Arg>& args);
// screen MODE [LIMIT-MS]: waits up to LIMIT-MS (default 10000, on the layer's clock) until the
// panel shows screen mode MODE (1-8), so that a click lands on that screen's buttons.
void ScreenStatement(Context& ctx, const std::vector<Arg>& args);
// snapshot FILE.png [LIMIT-MS]: the panel at its pixel size, as it is now or, right after a
// click, once the screen the click led to has been drawn (waiting up to LIMIT-MS, default
// 30000, on the layer's clock).
void SnapshotStatement(Context& ctx, const std::vector<Arg>& args);

}  // namespace pagehost
