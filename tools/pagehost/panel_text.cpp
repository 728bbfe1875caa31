/*
 * Turns the panel's window model into text for the terminal. PanelText first collects every
 * visible bar fill, then walks the visible children once, making an Entry (rectangle plus text)
 * for each button, list view, open busy animation, bar track and static that has text. It then
 * sorts the entries by top edge, then left edge, and prints them between a header with the panel's
 * size and a closing rule, one "| " line per line of text. BarPercent is the one rule for turning
 * a fill's width into a percentage.
 */
#include "panel_text.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <strings.h>
#include <vector>

#include "panel_model.h"

namespace pagehost {

namespace {

// Bar width in characters, so each character stands for 100/30 percent.
const int kBarChars = 30;

bool IsClass(const plat::WindowInfo& w, const char* name) {
  return strcasecmp(w.className.c_str(), name) == 0;
}

bool HasRole(const plat::WindowInfo& w, const char* role) {
  return w.hasImage && w.image.role == role;
}

int Width(const RECT& r) { return r.right - r.left; }

// Only the inner box's top-left corner is tested, against the outer box's half-open range, so a
// fill counts as lying on a track when it starts on it, whatever its width.
bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.left < outer.right && inner.top >= outer.top &&
         inner.top < outer.bottom;
}

// Lines of a text as the panel breaks them ("\r\n" or "\n").
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      out.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  // The last line is pushed even when empty: "" gives one empty line, and a trailing "\n" gives an
  // empty final line.
  out.push_back(line);
  return out;
}

std::string Bar(int percent) {
  // Example: 50 gives 50 * 30 / 100 = 15 '#' and 15 '.'. The clamp only shapes the bar, so 120
  // draws all '#' and still prints 120%.
  const int full = std::clamp(percent, 0, 100) * kBarChars / 100;
  std::ostringstream s;
  s << "progress [" << std::string(size_t(full), '#') << std::string(size_t(kBarChars - full), '.')
    << "] " << percent << '%';
  return s.str();
}

std::string ButtonLine(const plat::WindowInfo& w) {
  std::ostringstream s;
  const PanelButton* b = PanelButtonById(w.id);
  if (b) {
    s << '[' << b->number << ' ' << b->name << "] ";
  } else {
    s << "[button " << w.id << "] ";
  }
  s << ButtonLabel(w);
  // The strip's role is printed only for a button with an image list whose role is set.
  if (w.hasImageList && !w.imageStrip.role.empty()) s << " (" << w.imageStrip.role << ')';
  if (!w.enabled) s << " (disabled)";
  return s.str();
}

std::string ListViewLines(const plat::ListViewState& lv) {
  std::ostringstream s;
  s << "list:";
  for (size_t i = 0; i < lv.columns.size(); ++i) {
    s << (i ? " | " : " ") << Utf8FromAnsi(lv.columns[i].title);
  }
  if (lv.columns.empty()) s << " (no columns)";
  for (const plat::ListViewRow& row : lv.rows) {
    // Each row goes on its own line, indented under the header; PanelText later splits at these
    // newlines, so every row becomes its own "| " line.
    s << "\n      ";
    for (size_t i = 0; i < row.texts.size(); ++i) s << (i ? " | " : "") << Utf8FromAnsi(row.texts[i]);
  }
  s << "\n      (" << lv.rows.size() << (lv.rows.size() == 1 ? " row)" : " rows)");
  return s.str();
}

struct Entry {
  RECT at;
  std::string text;
};

}  // namespace

int BarPercent(int fillWidth, int trackWidth) {
  // A track of three pixels or less has no room for a fill. Example: a 103-pixel track with a
  // 50-pixel fill gives 100 * 50 / 100 = 50; with a 100-pixel fill it gives 100.
  if (trackWidth <= 3) return 0;
  return static_cast<int>(std::lround(100.0 * fillWidth / (trackWidth - 3)));
}

std::string PanelText(const plat::WindowInfo& panel) {
  std::vector<Entry> entries;
  std::vector<const plat::WindowInfo*> fills;
  // Fills are gathered in a first pass so that a track finds its fill wherever the fill stands
  // among the children.
  for (const plat::WindowInfo& c : panel.children) {
    if (c.visible && HasRole(c, "bar fill")) fills.push_back(&c);
  }
  for (const plat::WindowInfo& c : panel.children) {
    if (!c.visible) continue;
    if (IsClass(c, WC_BUTTONA)) {
      entries.push_back({c.rect, ButtonLine(c)});
    } else if (c.isListView) {
      entries.push_back({c.rect, ListViewLines(c.listView)});
    } else if (IsClass(c, ANIMATE_CLASSA)) {
      if (c.animationOpen) {
        entries.push_back({c.rect, std::string("busy animation (") +
                                       (c.animationPlaying ? "playing" : "stopped") + ")"});
      }
    } else if (HasRole(c, "bar track")) {
      // A track without a visible fill on it shows an empty bar.
      int fill = 0;
      for (const plat::WindowInfo* f : fills) {
        // When several fills start on the same track, the last one in child order sets the width.
        if (Inside(f->rect, c.rect)) fill = Width(f->rect);
      }
      entries.push_back({c.rect, Bar(BarPercent(fill, Width(c.rect)))});
    } else if (IsClass(c, WC_STATICA) && (c.style & SS_TYPEMASK) != SS_BITMAP &&
               (c.style & SS_TYPEMASK) != SS_BLACKFRAME && !c.text.empty()) {
      entries.push_back({c.rect, Utf8FromAnsi(c.text)});
    }
  }
  // Stable, so items with the same top-left corner keep their child order.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.at.top != b.at.top ? a.at.top < b.at.top : a.at.left < b.at.left;
  });

  std::ostringstream out;
  out << "+-- status panel " << Width(panel.rect) << 'x' << (panel.rect.bottom - panel.rect.top)
      << (panel.visible ? "" : " (hidden)") << " --\n";
  for (const Entry& e : entries) {
    for (const std::string& l : Lines(e.text)) out << "| " << l << '\n';
  }
  out << "+--\n";
  return out.str();
}

}  // namespace pagehost
