// The status panel as a PNG picture, drawn with cairo from the window model, so a person can
// look at a screen without a Windows desktop.
#pragma once

#include <string>

#include "winwindow.h"

namespace pagehost {

// Draws `panel` at its pixel size into the PNG file `path`, with the panel's text rendering
// (PanelText) of the same moment as the picture's "Description" text. False, with the reason
// in `error`, when the panel is gone or the file cannot be written.
bool WritePanelPng(HWND panel, const std::string& path, std::string* error);

}  // namespace pagehost
