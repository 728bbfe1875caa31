#include "panel_statements.h"

#include "panel_console.h"
#include "panel_model.h"
#include "panel_png.h"

namespace pagehost {

void ClickStatement(Context&, const std::vector<Arg>& args) { ClickPanelButton(args[0].text); }

void SnapshotStatement(Context&, const std::vector<Arg>& args) {
  HWND panel = FindPanel();
  if (!panel) throw HostError{"snapshot: there is no status panel"};
  std::string error;
  if (!WritePanelPng(panel, args[0].text, &error)) throw HostError{"snapshot: " + error};
}

}  // namespace pagehost
