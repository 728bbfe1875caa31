#include "pdfdocument.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <new>
#include <set>
#include <stdexcept>

#include "reportengine.h"

namespace reportengine {
namespace {

std::string InfoText(QPDFObjectHandle info, const char* key) {
  if (!info.isDictionary()) return {};
  QPDFObjectHandle value = info.getKey(key);
  return value.isString() ? value.getUTF8Value() : std::string();
}

// Whether the page tree names one object more than once, as a page or as a node of the tree. The
// reader would hand such a page out again for every mention (and a loop of nodes never ends),
// so a small file could become a job of any number of pages: such a tree is malformed. The
// tree is walked before the reader builds its page list.
bool PageTreeRepeats(QPDF& pdf) {
  std::set<QPDFObjGen> seen;
  std::vector<QPDFObjectHandle> todo{pdf.getRoot().getKey("/Pages")};
  while (!todo.empty()) {
    QPDFObjectHandle node = todo.back();
    todo.pop_back();
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) return true;
    if (!node.isDictionary()) continue;
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (!kids.isArray()) continue;
    int count = kids.getArrayNItems();
    for (int i = 0; i < count; ++i) todo.push_back(kids.getArrayItem(i));
  }
  return false;
}

}  // namespace

long ReadPdf(ByteBuffer&& bytes, PdfDocument& doc) {
  doc = PdfDocument{};
  doc.bytes = std::move(bytes);
  // PDF readers look for the header in the first kilobyte; data without one is no document.
  static const char kHeader[] = "%PDF-";
  size_t window = std::min<size_t>(doc.bytes.size(), 1024);
  auto first = doc.bytes.begin();
  if (std::search(first, first + static_cast<long>(window), kHeader, kHeader + 5) ==
      first + static_cast<long>(window)) {
    doc = PdfDocument{};
    return RE_E_NOTPDF;
  }
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);  // a repaired file is reported through Flags, not stderr
    pdf.processMemoryFile("print document", reinterpret_cast<const char*>(doc.bytes.data()),
                          doc.bytes.size());
    if (PageTreeRepeats(pdf)) {
      doc = PdfDocument{};
      return RE_E_NOTPDF;
    }
    doc.pages = static_cast<long>(pdf.getAllPages().size());
    QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
    doc.title = InfoText(info, "/Title");
    doc.author = InfoText(info, "/Author");
    doc.keywords = InfoText(info, "/Keywords");
    if (doc.pages <= 0) {
      doc = PdfDocument{};
      return RE_E_NOTPDF;
    }
    if (pdf.anyWarnings()) {
      // The reader had to mend the file (a broken cross-reference table, a cut-off end): the
      // printer gets the mended document, which any PDF consumer reads.
      QPDFWriter writer(pdf);
      writer.setOutputMemory();
      writer.write();
      std::shared_ptr<Buffer> mended = writer.getBufferSharedPointer();
      const unsigned char* data = mended->getBuffer();
      doc.bytes.assign(data, data + mended->getSize());
      doc.repaired = true;
    }
    return RE_OK;
  } catch (const std::bad_alloc&) {
    doc = PdfDocument{};
    return RE_E_MEMORY;
  } catch (const std::exception&) {
    // QPDFExc and the reader's logic and runtime errors: the file is not usable.
    doc = PdfDocument{};
    return RE_E_NOTPDF;
  }
}

}  // namespace reportengine
