#include "panel_png.h"

#include <cairo.h>
#include <strings.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <vector>

#include "panel_model.h"
#include "panel_text.h"

namespace pagehost {

namespace {

// A face with Japanese glyphs (the panel's texts are Japanese); fontconfig falls back to any
// face that has them when this one is missing. The dialog font is a proportional Gothic: a
// fixed-pitch face draws its kana and punctuation wider, and a line that fits the control on
// the target system would break early here.
const char* const kFace = "IPAPGothic";
const COLORREF kButtonFace = RGB(240, 240, 240);  // COLOR_BTNFACE
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kGrid = RGB(200, 200, 200);
const COLORREF kBorder = RGB(130, 135, 144);

void SetColour(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

void FillRect(cairo_t* cr, double x, double y, double w, double h, COLORREF c) {
  SetColour(cr, c);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

// A one-pixel outline just inside the box.
void FrameRect(cairo_t* cr, double x, double y, double w, double h, COLORREF c) {
  if (w < 1 || h < 1) return;
  SetColour(cr, c);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, x + 0.5, y + 0.5, w - 1, h - 1);
  cairo_stroke(cr);
}

void UseFont(cairo_t* cr, double px) {
  cairo_select_font_face(cr, kFace, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, px);
}

double TextWidth(cairo_t* cr, const std::string& utf8) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, utf8.c_str(), &e);
  return e.x_advance;
}

// Draws one line with its baseline placed so the line sits centred in [top, top + height).
void LineAt(cairo_t* cr, const std::string& utf8, double x, double top, double height) {
  cairo_font_extents_t f;
  cairo_font_extents(cr, &f);
  cairo_move_to(cr, x, top + (height + f.ascent - f.descent) / 2);
  cairo_show_text(cr, utf8.c_str());
}

// Code points of a UTF-8 text, each as its bytes.
std::vector<std::string> Characters(const std::string& utf8) {
  std::vector<std::string> out;
  for (size_t i = 0; i < utf8.size();) {
    size_t n = 1;
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0xF0) n = 4;
    else if (c >= 0xE0) n = 3;
    else if (c >= 0xC0) n = 2;
    out.push_back(utf8.substr(i, n));
    i += n;
  }
  return out;
}

// Lines of a text as a static shows it: broken at line ends and, as Japanese text breaks,
// after any character that would pass the right edge.
std::vector<std::string> WrapLines(cairo_t* cr, const std::string& utf8, double width) {
  std::vector<std::string> out;
  std::string line;
  for (const std::string& ch : Characters(utf8)) {
    if (ch == "\r") continue;
    if (ch == "\n") {
      out.push_back(line);
      line.clear();
      continue;
    }
    if (!line.empty() && TextWidth(cr, line + ch) > width) {
      out.push_back(line);
      line.clear();
    }
    line += ch;
  }
  out.push_back(line);
  return out;
}

// The shapes of a picture, its top-left corner at (x, y). A picture smaller than the control
// that shows it goes on in its background colour, so a bar fill drawn wider than its picture
// stays one bar; a clear background leaves what is under the control.
//
// An image of a strip (`cellX`, `cellWidth`) shows only its own cell.
void DrawPicture(cairo_t* cr, const plat::BitmapData& b, double x, double y, double w, double h,
                 double cellX = 0, double cellWidth = -1) {
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  if (b.background != CLR_NONE) FillRect(cr, x, y, w, h, b.background);
  if (cellWidth >= 0) {
    cairo_rectangle(cr, x, y, cellWidth, h);
    cairo_clip(cr);
  }
  const double shiftX = cellX;
  for (const plat::BitmapShape& s : b.shapes) {
    const double sx = x + s.x - shiftX, sy = y + s.y;
    switch (s.kind) {
      case plat::BitmapShape::Fill:
        FillRect(cr, sx, sy, s.w, s.h, s.colour);
        break;
      case plat::BitmapShape::Ellipse:
        if (s.w <= 0 || s.h <= 0) break;
        cairo_save(cr);
        cairo_translate(cr, sx + s.w / 2.0, sy + s.h / 2.0);
        cairo_scale(cr, s.w / 2.0, s.h / 2.0);
        cairo_arc(cr, 0, 0, 1, 0, 6.283185307179586);
        cairo_restore(cr);
        SetColour(cr, s.colour);
        cairo_fill(cr);
        break;
      case plat::BitmapShape::Frame:
        FrameRect(cr, sx, sy, s.w, s.h, s.colour);
        break;
      case plat::BitmapShape::Text: {
        const std::string text = Utf8FromAnsi(s.text);
        UseFont(cr, s.fontPx > 0 ? s.fontPx : 12);
        SetColour(cr, s.colour);
        LineAt(cr, text, sx + (s.w - TextWidth(cr, text)) / 2, sy, s.h);
        break;
      }
    }
  }
  cairo_restore(cr);
}

struct Box {
  double x, y, w, h;
};
Box BoxOf(const plat::WindowInfo& w) {
  return {double(w.rect.left), double(w.rect.top), double(w.rect.right - w.rect.left),
          double(w.rect.bottom - w.rect.top)};
}

bool IsClass(const plat::WindowInfo& w, const char* name) {
  return strcasecmp(w.className.c_str(), name) == 0;
}

void DrawStaticText(cairo_t* cr, const plat::WindowInfo& w, int fontPx) {
  const Box b = BoxOf(w);
  plat::StaticColours colours;
  if (!plat::QueryStaticColours(w.hwnd, &colours)) return;
  // The default answer is the button-face brush; the null brush paints nothing.
  if (colours.bkMode == OPAQUE && !colours.hollow && colours.brush == GetSysColorBrush(COLOR_BTNFACE)) {
    FillRect(cr, b.x, b.y, b.w, b.h, kButtonFace);
  }
  cairo_save(cr);
  cairo_rectangle(cr, b.x, b.y, b.w, b.h);
  cairo_clip(cr);
  UseFont(cr, fontPx);
  SetColour(cr, colours.text);
  const bool centre = (w.style & SS_TYPEMASK) == SS_CENTER;
  const double lineHeight = fontPx + 2;
  std::vector<std::string> lines = WrapLines(cr, Utf8FromAnsi(w.text), b.w);
  // A single line centred vertically when the control asks for it.
  double y = (w.style & SS_CENTERIMAGE) ? b.y + (b.h - lineHeight) / 2 : b.y;
  // Lines that the bottom edge would cut are left out; the first one always shows.
  for (const std::string& line : lines) {
    if (y + lineHeight > b.y + b.h && y > b.y) break;
    const double x = centre ? b.x + (b.w - TextWidth(cr, line)) / 2 : b.x;
    LineAt(cr, line, x, y, lineHeight);
    y += lineHeight;
  }
  cairo_restore(cr);
}

void DrawButton(cairo_t* cr, const plat::WindowInfo& w, int fontPx) {
  const Box b = BoxOf(w);
  if (w.hasImageList && w.imageCx > 0) {
    int index = w.enabled ? w.images[0] : w.images[3];
    if (index < 0) index = w.images[0];
    if (index < 0) index = 0;
    DrawPicture(cr, w.imageStrip, b.x, b.y, b.w, b.h, double(index) * w.imageCx, w.imageCx);
    return;
  }
  FillRect(cr, b.x, b.y, b.w, b.h, kButtonFace);
  FrameRect(cr, b.x, b.y, b.w, b.h, kBorder);
  UseFont(cr, fontPx);
  SetColour(cr, w.enabled ? kBlack : RGB(160, 160, 160));
  const std::string text = Utf8FromAnsi(w.text);
  LineAt(cr, text, b.x + (b.w - TextWidth(cr, text)) / 2, b.y, b.h);
}

// The busy clip: a row of dots with a lit run that moves one place a frame.
void DrawAnimation(cairo_t* cr, const plat::WindowInfo& w) {
  if (!w.animationOpen) return;
  const plat::AnimationData& a = w.animation;
  const Box b = BoxOf(w);
  const double x0 = b.x + (b.w - a.width) / 2, y0 = b.y + (b.h - a.height) / 2;
  cairo_save(cr);
  cairo_rectangle(cr, b.x, b.y, b.w, b.h);
  cairo_clip(cr);
  if (!(w.style & ACS_TRANSPARENT)) FillRect(cr, x0, y0, a.width, a.height, a.background);
  const int dots = 11;
  const double step = a.width / double(dots);
  const int lit = a.frames > 0 ? w.animationFrame * dots / a.frames : 0;
  for (int i = 0; i < dots; ++i) {
    const bool on = i == lit || i == (lit + 1) % dots || i == (lit + 2) % dots;
    SetColour(cr, on ? a.colour : RGB(200, 215, 215));
    cairo_arc(cr, x0 + step * (i + 0.5), y0 + a.height / 2.0, on ? 7 : 5, 0, 6.283185307179586);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

void DrawListView(cairo_t* cr, const plat::WindowInfo& w, int fontPx) {
  const Box b = BoxOf(w);
  const plat::ListViewState& lv = w.listView;
  FillRect(cr, b.x, b.y, b.w, b.h, kWhite);
  cairo_save(cr);
  cairo_rectangle(cr, b.x + 1, b.y + 1, b.w - 2, b.h - 2);
  cairo_clip(cr);
  UseFont(cr, fontPx);
  const double header = fontPx + 8, row = fontPx + 5, pad = 6;
  // Widths: a column still waiting for its automatic width gets that of its widest text.
  std::vector<double> widths;
  for (size_t c = 0; c < lv.columns.size(); ++c) {
    const plat::ListViewColumn& col = lv.columns[c];
    double width = col.width;
    if (col.autoSize != 0) {
      width = col.autoSize == LVSCW_AUTOSIZE_USEHEADER ? TextWidth(cr, Utf8FromAnsi(col.title)) : 0;
      for (const plat::ListViewRow& r : lv.rows) {
        if (c < r.texts.size()) width = std::max(width, TextWidth(cr, Utf8FromAnsi(r.texts[c])));
      }
      width += 2 * pad;
    }
    widths.push_back(width);
  }
  FillRect(cr, b.x, b.y, b.w, header, kButtonFace);
  // A cell's text has its column less the margins on both sides, and no more than the list
  // shows of that column: a cut cell ends in "…" rather than mid-character at the border.
  const auto measure = [cr](const std::string& ansi) { return TextWidth(cr, Utf8FromAnsi(ansi)); };
  const double clientRight = b.x + b.w - 1;
  double x = b.x + 1;
  for (size_t c = 0; c < lv.columns.size(); ++c) {
    const double room = std::min(widths[c], clientRight - x) - 2 * pad;
    const auto cell = [&](const std::string& ansi) {
      return Utf8FromAnsi(plat::ListViewCellText(ansi, room, measure));
    };
    cairo_save(cr);
    cairo_rectangle(cr, x, b.y, widths[c], b.h);
    cairo_clip(cr);
    SetColour(cr, kBlack);
    LineAt(cr, cell(lv.columns[c].title), x + pad, b.y + 1, header);
    for (size_t r = 0; r < lv.rows.size(); ++r) {
      if (c < lv.rows[r].texts.size()) {
        LineAt(cr, cell(lv.rows[r].texts[c]), x + pad, b.y + header + r * row, row);
      }
    }
    cairo_restore(cr);
    x += widths[c];
    FillRect(cr, x - 1, b.y + 2, 1, header - 4, kGrid);
    if (lv.extendedStyle & LVS_EX_GRIDLINES) FillRect(cr, x - 1, b.y + header, 1, b.h, kGrid);
  }
  FillRect(cr, b.x, b.y + header - 1, b.w, 1, kGrid);
  if (lv.extendedStyle & LVS_EX_GRIDLINES) {
    for (size_t r = 1; r <= lv.rows.size(); ++r) FillRect(cr, b.x, b.y + header + r * row - 1, b.w, 1, kGrid);
  }
  cairo_restore(cr);
  if (w.style & WS_BORDER) FrameRect(cr, b.x, b.y, b.w, b.h, kBorder);
}

bool IsPicture(const plat::WindowInfo& w) { return IsClass(w, WC_STATICA) && w.hasImage; }

// Paint order. The model lists children top of the z-order first, and the layout raises the
// bands and the bar tracks above the texts and fills that lie on them: painting strictly
// bottom to top would cover those. Pictures go first, the largest first (background, bands,
// tracks, fills), then every other item bottom to top.
std::vector<const plat::WindowInfo*> PaintOrder(const plat::WindowInfo& panel) {
  std::vector<const plat::WindowInfo*> order;
  for (auto it = panel.children.rbegin(); it != panel.children.rend(); ++it) order.push_back(&*it);
  std::stable_partition(order.begin(), order.end(), [](const plat::WindowInfo* w) { return IsPicture(*w); });
  auto pictures = std::partition_point(order.begin(), order.end(),
                                       [](const plat::WindowInfo* w) { return IsPicture(*w); });
  std::stable_sort(order.begin(), pictures, [](const plat::WindowInfo* a, const plat::WindowInfo* b) {
    auto area = [](const plat::WindowInfo* w) {
      return long(w->rect.right - w->rect.left) * long(w->rect.bottom - w->rect.top);
    };
    return area(a) > area(b);
  });
  return order;
}

cairo_status_t AppendBytes(void* out, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void PutBigEndian(std::string* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(char((v >> shift) & 0xFF));
}

// An uncompressed iTXt chunk: keyword, no compression, no language, the UTF-8 text.
std::string TextChunk(const std::string& keyword, const std::string& text) {
  std::string body = "iTXt" + keyword + std::string("\0\0\0\0\0", 5) + text;
  std::string chunk;
  PutBigEndian(&chunk, uint32_t(body.size() - 4));
  chunk += body;
  PutBigEndian(&chunk, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
  return chunk;
}

}  // namespace

bool WritePanelPng(HWND panel, const std::string& path, std::string* error) {
  plat::WindowInfo tree;
  if (!plat::GetWindowTree(panel, &tree)) {
    *error = "the panel is gone";
    return false;
  }
  const int width = tree.rect.right - tree.rect.left, height = tree.rect.bottom - tree.rect.top;
  if (width <= 0 || height <= 0) {
    *error = "the panel has no size";
    return false;
  }
  // The dialog font's height in pixels is the dialog's vertical base unit.
  RECT unit{0, 0, 4, 8};
  const int fontPx = MapDialogRect(panel, &unit) ? unit.bottom : 12;

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  FillRect(cr, 0, 0, width, height, kButtonFace);
  for (const plat::WindowInfo* w : PaintOrder(tree)) {
    if (!w->visible) continue;
    if (IsPicture(*w)) {
      const Box b = BoxOf(*w);
      DrawPicture(cr, w->image, b.x, b.y, b.w, b.h);
    } else if (w->isListView) {
      DrawListView(cr, *w, fontPx);
    } else if (IsClass(*w, WC_BUTTONA)) {
      DrawButton(cr, *w, fontPx);
    } else if (IsClass(*w, ANIMATE_CLASSA)) {
      DrawAnimation(cr, *w);
    } else if (IsClass(*w, WC_STATICA)) {
      const DWORD type = w->style & SS_TYPEMASK;
      // The template's black frame sits at the corner of the title band with nothing to
      // frame; the panel leaves its painting to the system, and this one paints nothing.
      if (type != SS_BITMAP && type != SS_BLACKFRAME) DrawStaticText(cr, *w, fontPx);
    }
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  std::string png;
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface, AppendBytes, &png);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    *error = std::string("cannot encode the picture: ") + cairo_status_to_string(status);
    return false;
  }
  // The picture says what it shows: the panel's text rendering of the same moment goes in as
  // its "Description", before the closing IEND chunk (the last 12 bytes).
  png.insert(png.size() - 12, TextChunk("Description", PanelText(tree)));
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file.write(png.data(), std::streamsize(png.size())) || !file.flush()) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace pagehost
