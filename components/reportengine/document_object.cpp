/*
 * Copies an open document's page count, title, author and keywords into a dispatch object whose
 * getters are found through a static member table. Because the values are copied, the object keeps
 * answering with them after the engine closes or replaces its document.
 */
#include "document_object.h"

#include <new>

#include "reportengine.h"

namespace reportengine {

DocumentObject::DocumentObject(const PdfDocument& doc)
    : pages_(doc.pages), title_(doc.title), author_(doc.author), keywords_(doc.keywords) {}

// bad_alloc from new or from the string copies becomes null, so get_Document can answer
// E_OUTOFMEMORY instead of letting an exception leave the call.
IDispatch* DocumentObject::Create(const PdfDocument& doc) {
  try {
    return new DocumentObject(doc);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

const plat::DispTable& DocumentObject::DispatchTable() {
  using C = DocumentObject;
  static const plat::DispMember members[] = {
      plat::DispGet<C, &C::get_DocumentName>("DocumentName", DISPID_RE_DOCUMENTNAME),
      plat::DispGet<C, &C::get_AllPages>("AllPages", DISPID_RE_ALLPAGES),
      plat::DispGet<C, &C::get_Author>("Author", DISPID_RE_AUTHOR),
      plat::DispGet<C, &C::get_Keywords>("Keywords", DISPID_RE_KEYWORDS),
  };
  static const plat::DispTable table{members, sizeof(members) / sizeof(members[0])};
  return table;
}

HRESULT DocumentObject::get_AllPages(LONG* value) {
  if (!value) return E_POINTER;
  *value = static_cast<LONG>(pages_);
  return S_OK;
}

}  // namespace reportengine
