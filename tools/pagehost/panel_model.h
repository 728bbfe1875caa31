// The control's status panel as pagehost finds it in the window model: the panel window, the
// buttons a person may click, and its ANSI (code page 932) texts in UTF-8 for the terminal.
#pragma once

#include <string>
#include <vector>

#include "winwindow.h"

namespace pagehost {

// The first dialog in the process's window tree (top-level windows in z-order, each searched
// depth first); null when there is none.
HWND FindPanel();

// A clickable button of the panel: its number in renderings and at the terminal, its short
// name in scripts and its control id.
struct PanelButton {
  int number;
  const char* name;
  int id;
};
const std::vector<PanelButton>& PanelButtons();
// The button a script or a person names: a short name, a number or a control id; null for
// anything else.
const PanelButton* FindPanelButton(const std::string& word);
// The button that has `id`; null for items that are no panel button.
const PanelButton* PanelButtonById(int id);

// Which screen the panel shows, as a key to compare: the items it shows besides its buttons
// (the layout of a screen mode; texts, bars and buttons change within one screen).
std::string PanelScreen(const plat::WindowInfo& panel);

// The screen mode (1-8) whose layout the panel shows: its title and which of the items that a
// layout shows or hides (besides the buttons) are shown, as the control lays each mode out; 0
// when it shows none of them (an empty panel, or no layout yet).
int PanelScreenMode(const plat::WindowInfo& panel);

// ANSI bytes of the model to UTF-8; bytes that are no valid text come out as U+FFFD.
std::string Utf8FromAnsi(const std::string& ansi);

// The label a bitmap button shows in its current state: the text drawn on the image it
// displays (disabled image when disabled); the window text when it has no images.
std::string ButtonLabel(const plat::WindowInfo& button);

}  // namespace pagehost
