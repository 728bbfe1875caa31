// Print data documents made on the spot: a PDF with the requested number of A4 pages, each
// showing the title and its page number, and the title, author, subject and keywords in the
// document properties, where the report engine reads them.
#include <cairo-pdf.h>
#include <cairo.h>

#include <stdexcept>
#include <string>

#include "scenario.h"

namespace servicesim {

namespace {

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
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
