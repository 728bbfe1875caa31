// The status panel in the terminal: its text rendering printed whenever it changes, and the
// buttons a person clicks by typing their number while the script waits.
#pragma once

#include <cstdio>
#include <ostream>
#include <string>

#include "windows.h"

namespace pagehost {

// Clicks the panel's button that `word` names (see FindPanelButton). Throws HostError when
// there is no panel, no such button, or the button is hidden or disabled.
void ClickPanelButton(const std::string& word);

class PanelConsole {
 public:
  // `show` receives the renderings; `clicks` is the terminal where a person types a button's
  // number (null: nobody clicks).
  PanelConsole(std::ostream& show, std::FILE* clicks) : show_(show), clicks_(clicks) {}

  // Prints the panel when its rendering differs from the one printed last.
  void ShowChanges();
  // Waits `ms` milliseconds of the layer's clock, then shows changes and takes the clicks a
  // person typed meanwhile.
  void Pause(DWORD ms);

 private:
  void TakeClicks();

  std::ostream& show_;
  std::FILE* clicks_;
  unsigned long generation_ = 0;
  bool seen_ = false;  // generation_ holds a generation already looked at
  std::string last_;
  bool hinted_ = false;
};

}  // namespace pagehost
