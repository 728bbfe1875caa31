// The page script's panel statements: a person's click on a button, and a picture of the panel.
#pragma once

#include <vector>

#include "script.h"

namespace pagehost {

// click NAME-or-ID [LIMIT-MS]: button1, button2, button3, close, their numbers 1-4 or control
// ids; with a limit, waits up to that long for the button to be shown and enabled.
void ClickStatement(Context& ctx, const std::vector<Arg>& args);
// snapshot FILE.png: the panel as it is now, at its pixel size.
void SnapshotStatement(Context& ctx, const std::vector<Arg>& args);

}  // namespace pagehost
