// The open document as the engine hands it out: its page count and information texts, as
// they were when it was fetched.
#pragma once

#include "com_support.h"
#include "pdfdocument.h"

namespace reportengine {

class DocumentObject final : public DispatchObject<DocumentObject, IDispatch> {
 public:
  // A new object with one reference, or null when out of memory.
  static IDispatch* Create(const PdfDocument& doc);
  static const plat::DispTable& DispatchTable();
  static const IID& InterfaceId() { return IID_IDispatch; }

  HRESULT get_DocumentName(BSTR* value) { return HandOutUtf8(title_, value); }
  HRESULT get_AllPages(LONG* value);
  HRESULT get_Author(BSTR* value) { return HandOutUtf8(author_, value); }
  HRESULT get_Keywords(BSTR* value) { return HandOutUtf8(keywords_, value); }

 private:
  explicit DocumentObject(const PdfDocument& doc);

  long pages_;
  std::string title_, author_, keywords_;
};

}  // namespace reportengine
