/*
 * Draws sample PDFs with cairo into a string and encodes bytes as Base64 with OpenSSL. MakePdf
 * streams its output through Append and sets only the metadata that is not empty. On each page it
 * draws a frame, numbered lines and optionally fixed-seed noise.
 */
#include "pdfsamples.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <openssl/evp.h>

#include <cstdio>
#include <random>
#include <vector>

namespace vstest {
namespace {

// Appends every chunk cairo writes to the string, and never reports a failure.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string MakePdf(const PdfLayout& layout) {
  std::string out;
  // The page is A4 in points; the frame at 40,40, 515 by 762, leaves a 40 margin on every side
  // (40+515 = 555 = 595-40).
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(Append, &out, 595, 842);
  if (!layout.title.empty())
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, layout.title.c_str());
  if (!layout.author.empty())
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_AUTHOR, layout.author.c_str());
  if (!layout.keywords.empty())
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_KEYWORDS, layout.keywords.c_str());
  cairo_t* cr = cairo_create(surface);
  std::mt19937 rng(1234);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 11);
  for (int page = 1; page <= layout.pages; ++page) {
    cairo_rectangle(cr, 40, 40, 515, 762);
    cairo_stroke(cr);
    for (int line = 0; line < layout.lines_per_page; ++line) {
      char text[96];
      snprintf(text, sizeof text, "Page %d, line %d: 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ", page,
               line + 1);
      cairo_move_to(cr, 60, 80 + 14 * (line % 50));
      cairo_show_text(cr, text);
    }
    if (layout.image_side > 0) {
      cairo_surface_t* image =
          cairo_image_surface_create(CAIRO_FORMAT_RGB24, layout.image_side, layout.image_side);
      cairo_surface_flush(image);
      unsigned char* data = cairo_image_surface_get_data(image);
      int stride = cairo_image_surface_get_stride(image);
      // The loop fills the whole stride, padding included; RGB24 uses four bytes per pixel. The
      // flush before the writes and the mark_dirty after them are what cairo requires for direct
      // writes.
      for (int y = 0; y < layout.image_side; ++y)
        for (int x = 0; x < stride; ++x) data[y * stride + x] = static_cast<unsigned char>(rng());
      cairo_surface_mark_dirty(image);
      cairo_save(cr);
      cairo_translate(cr, 400, 650);
      cairo_scale(cr, 120.0 / layout.image_side, 120.0 / layout.image_side);
      cairo_set_source_surface(cr, image, 0, 0);
      cairo_paint(cr);
      cairo_restore(cr);
      cairo_surface_destroy(image);
    }
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return out;
}

std::string Base64Of(const std::string& bytes, size_t line) {
  // Room is made for 4 characters per 3 bytes, rounded up, plus EVP_EncodeBlock's terminating
  // zero: 10 bytes need 4*4+1 = 17.
  std::vector<unsigned char> buf(4 * ((bytes.size() + 2) / 3) + 1);
  int n = EVP_EncodeBlock(buf.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  std::string text(reinterpret_cast<const char*>(buf.data()), static_cast<size_t>(n));
  if (line == 0) return text;
  std::string broken;
  for (size_t i = 0; i < text.size(); i += line) broken += text.substr(i, line) + "\r\n";
  return broken;
}

}  // namespace vstest
