// Print data documents made on the spot: a PDF with the requested number of A4 pages, each
// showing the title and its page number (and, on request, lines of text and a picture), and the
// title, author, subject and keywords in the document properties, where the report engine reads
// them.
#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>

#include "scenario.h"

namespace servicesim {

namespace {

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void DrawLines(cairo_t* cr, int page, int lines) {
  cairo_set_font_size(cr, 11);
  for (int line = 0; line < lines; ++line) {
    char text[96];
    snprintf(text, sizeof text, "Page %d, line %d: 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ", page, line + 1);
    cairo_move_to(cr, 56, 110 + 14 * (line % 48));
    cairo_show_text(cr, text);
  }
}

// A square of random pixels, 120 points wide, in the lower right corner.
void DrawNoise(cairo_t* cr, int side, std::mt19937& rng) {
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, side);
  cairo_surface_flush(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  int stride = cairo_image_surface_get_stride(image);
  if (data != nullptr)
    for (int i = 0; i < side * stride; ++i) data[i] = static_cast<unsigned char>(rng());
  cairo_surface_mark_dirty(image);
  cairo_save(cr);
  cairo_translate(cr, 400, 650);
  cairo_scale(cr, 120.0 / side, 120.0 / side);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(image);
}

}  // namespace

std::string MakePdf(const PdfLayout& layout) {
  if (layout.pages < 1) throw std::runtime_error("a document needs at least one page");
  const double kWidth = 595.0, kHeight = 842.0;  // A4 in points
  std::string out;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(Append, &out, kWidth, kHeight);
  struct Meta {
    cairo_pdf_metadata_t key;
    const std::string& value;
  } meta[] = {{CAIRO_PDF_METADATA_TITLE, layout.title},
              {CAIRO_PDF_METADATA_AUTHOR, layout.author},
              {CAIRO_PDF_METADATA_SUBJECT, layout.subject},
              {CAIRO_PDF_METADATA_KEYWORDS, layout.keywords}};
  for (const auto& m : meta)
    if (!m.value.empty()) cairo_pdf_surface_set_metadata(surface, m.key, m.value.c_str());
  cairo_t* cr = cairo_create(surface);
  std::mt19937 rng(1234);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  for (int page = 1; page <= layout.pages; ++page) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 36, 36, kWidth - 72, kHeight - 72);
    cairo_stroke(cr);
    cairo_set_font_size(cr, 18);
    cairo_move_to(cr, 56, 80);
    cairo_show_text(cr, layout.title.c_str());
    std::string number = std::to_string(page) + " / " + std::to_string(layout.pages);
    cairo_set_font_size(cr, 12);
    cairo_move_to(cr, 56, kHeight - 56);
    cairo_show_text(cr, number.c_str());
    DrawLines(cr, page, layout.lines_per_page);
    if (layout.image_side > 0) DrawNoise(cr, layout.image_side, rng);
    cairo_show_page(cr);
  }
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error(std::string("cairo: ") + cairo_status_to_string(status));
  return out;
}

}  // namespace servicesim
