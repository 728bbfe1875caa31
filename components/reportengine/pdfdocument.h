// An opened print document: its PDF bytes, as they will be printed, and what the engine reports
// about it (pages and the information dictionary's texts).
#pragma once

#include <string>
#include <vector>

#include "bytebuffer.h"

namespace reportengine {

struct PdfDocument {
  ByteBuffer bytes;  // the PDF to print (rewritten when it had to be repaired)
  long pages = 0;
  bool repaired = false;
  std::string title, author, keywords;  // UTF-8
};

// Reads `bytes` (taken over) as a PDF. Returns RE_OK with `doc` filled, RE_E_NOTPDF for data
// that is not a PDF, is damaged beyond repair, has no page or a page tree that repeats a page, RE_E_MEMORY when memory runs out.
// The reader's own failures never leave this function.
long ReadPdf(ByteBuffer&& bytes, PdfDocument& doc);

}  // namespace reportengine
