// Print documents for the report engine's tests and benchmark: real PDFs drawn with cairo, and
// their Base64 text as the service delivers it.
#pragma once

#include <string>

namespace vstest {

struct PdfLayout {
  int pages = 1;
  std::string title, author, keywords;  // UTF-8; empty ones are left out
  int lines_per_page = 5;               // text lines drawn on each page
  int image_side = 0;                   // > 0: a picture of noise this many pixels square on
                                        // each page (as a scanned seal would be), different
                                        // on every page so that each page carries its own
};

// The PDF bytes.
std::string MakePdf(const PdfLayout& layout);

// Base64 of `bytes`; with `line` > 0 a CR LF after every `line` characters.
std::string Base64Of(const std::string& bytes, size_t line = 0);

}  // namespace vstest
