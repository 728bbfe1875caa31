// The status panel as text for the terminal: what a person would read on it, top to bottom.
#pragma once

#include <string>

#include "winwindow.h"

namespace pagehost {

// One line per visible item in reading order (top to bottom, then left to right): texts
// (UTF-8, one line per line of text), progress bars with their percentage, the busy
// animation, buttons with their number, short name and label, the list view's columns and
// rows. Pictures that only decorate (background, bands, frames) are left out.
std::string PanelText(const plat::WindowInfo& panel);

// The percentage a bar fill of `fillWidth` shows on a track of `trackWidth` pixels: the
// layout gives a full bar the track's width less three pixels (one inside the left edge,
// two for the right border).
int BarPercent(int fillWidth, int trackWidth);

}  // namespace pagehost
