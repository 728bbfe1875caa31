/*
 * Connects the status panel to the terminal. ShowChanges renders the panel only when the window
 * model's generation has moved, and prints it only when the rendered text differs. Pause sleeps,
 * shows changes and then reads the button words typed on the clicks terminal, clicking each
 * through ClickPanelButton and reporting either success or the error.
 */
#include "panel_console.h"

#include <poll.h>

#include "host.h"
#include "panel_model.h"
#include "panel_text.h"

namespace pagehost {

void ClickPanelButton(const std::string& word) {
  const PanelButton* button = FindPanelButton(word);
  if (!button) {
    std::string names;
    for (const PanelButton& b : PanelButtons()) {
      // The list names each button with its id, such as "close (207)".
      names += (names.empty() ? "" : ", ") + std::string(b.name) + " (" + std::to_string(b.id) + ")";
    }
    throw HostError{"click: no button '" + word + "'; the panel's buttons are " + names};
  }
  HWND panel = FindPanel();
  if (!panel) throw HostError{"click: there is no status panel"};
  HWND item = GetDlgItem(panel, button->id);
  if (!item || !plat::ClickButton(item)) {
    throw HostError{"click: " + std::string(button->name) + " is hidden or disabled"};
  }
}

void PanelConsole::ShowChanges() {
  // The model's generation moves with every change; only a new one is worth rendering.
  const unsigned long generation = plat::WindowModelGeneration();
  if (seen_ && generation == generation_) return;
  seen_ = true;
  generation_ = generation;
  std::string text;
  if (HWND panel = FindPanel()) {
    plat::WindowInfo tree;
    if (plat::GetWindowTree(panel, &tree)) text = PanelText(tree);
  }
  // An unchanged rendering prints nothing even when the generation moved. An empty one prints the
  // closed marker only after a panel was shown.
  if (text == last_) return;
  if (text.empty()) {
    show_ << "+-- status panel closed --" << std::endl;
  } else {
    show_ << text;
    if (clicks_ && !hinted_) {
      show_ << "(while a wait runs, type a button's number and Enter to click it)\n";
      hinted_ = true;
    }
    show_.flush();
  }
  last_ = text;
}

void PanelConsole::Pause(DWORD ms) {
  Sleep(ms);
  ShowChanges();
  TakeClicks();
}

void PanelConsole::TakeClicks() {
  while (clicks_) {
    pollfd p{fileno(clicks_), POLLIN, 0};
    // With a zero timeout the poll only checks for typed input, so a wait never blocks on the
    // terminal; POLLHUP lets fgets see a closed end.
    if (poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP))) return;
    char buf[256];
    if (!std::fgets(buf, sizeof buf, clicks_)) {
      clicks_ = nullptr;  // the terminal is closed: nobody clicks any more
      return;
    }
    std::string word(buf);
    while (!word.empty() && (word.back() == '\n' || word.back() == '\r' || word.back() == ' ')) word.pop_back();
    if (word.empty()) continue;
    try {
      ClickPanelButton(word);
      // FindPanelButton returns a button here, since ClickPanelButton just succeeded with the same
      // word.
      show_ << "clicked " << FindPanelButton(word)->name << std::endl;
    } catch (const HostError& e) {
      show_ << e.message << std::endl;
    }
  }
}

}  // namespace pagehost
