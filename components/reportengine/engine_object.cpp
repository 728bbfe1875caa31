/*
 * Implements the engine's calls over one shared EngineState. Each open call first closes the
 * current document, then gets bytes from a file, a Base64 BSTR or a Base64 byte array, and hands
 * them to ReadPdf; has_document is set only when ReadPdf returns RE_OK. The open and print calls
 * report engine result codes through *result and return S_OK even when the open or print fails;
 * the HRESULT is kept for missing pointers and bad arguments. PrintOut finds the named printer in
 * the list, which is loaded on first use, and sends the document's bytes with that printer's
 * settings. Invoke takes the two Base64 calls before the dispatch table does.
 */
#include "engine_object.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "base64text.h"
#include "printer_objects.h"
#include "document_object.h"
#include "printjob.h"

namespace reportengine {
namespace {

// An argument error from the print facility counts as a bad output choice, and any code not listed
// counts as a spool failure.
LONG FromPrintResult(int result) {
  switch (result) {
    case plat::PRINT_OK: return RE_OK;
    case plat::PRINT_E_NOPRINTER: return RE_E_NOPRINTER;
    case plat::PRINT_E_BADBIN: return RE_E_BADBIN;
    case plat::PRINT_E_ARG: return RE_E_OUTPUT;
    default: return RE_E_SPOOL;
  }
}

// A whole regular file, or false when it cannot be read.
bool ReadWholeFile(const std::string& path, ByteBuffer& bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // Only a regular file is read, since fstat's size sizes the buffer, and a pipe or device has no
  // such size.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    // The buffer is not zeroed, so ok stays true only once every byte has been read.
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (ok && done < bytes.size()) {
      ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
      // An interrupted read is retried. A zero return, as when the file shrank after fstat, ends
      // with false, so a short file is never passed on with unread bytes.
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += static_cast<size_t>(n);
    }
  }
  close(fd);
  return ok;
}

}  // namespace

// The object starts with one reference and QueryInterface adds a second on success. Release then
// drops the first: on failure the object is deleted, and on success the caller holds the only
// reference.
HRESULT EngineObject::CreateInstance(IUnknown* outer, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  EngineObject* self = nullptr;
  try {
    self = new EngineObject();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  HRESULT hr = self->QueryInterface(riid, object);
  self->Release();
  return hr;
}

// PrintMode appears twice, as getter and setter under one id. The two Base64 entries serve the
// calls that Invoke does not take first.
const plat::DispTable& EngineObject::DispatchTable() {
  using C = EngineObject;
  static const plat::DispMember members[] = {
      plat::DispGet<C, &C::get_PrintMode>("PrintMode", DISPID_RE_PRINTMODE),
      plat::DispPut<C, &C::put_PrintMode>("PrintMode", DISPID_RE_PRINTMODE),
      plat::DispGet<C, &C::get_Flags>("Flags", DISPID_RE_FLAGS),
      plat::DispGet<C, &C::get_Printers>("Printers", DISPID_RE_PRINTERS),
      plat::DispMethod<C, &C::PrintOut>("PrintOut", DISPID_RE_PRINTOUT),
      plat::DispMethod<C, &C::OpenDocument>("OpenDocument", DISPID_RE_OPENDOCUMENT),
      plat::DispMethod<C, &C::CloseDocument>("CloseDocument", DISPID_RE_CLOSEDOCUMENT),
      plat::DispGet<C, &C::get_Document>("Document", DISPID_RE_DOCUMENT),
      plat::DispMethod<C, &C::OpenBase64Document>("OpenBase64Document",
                                                  DISPID_RE_OPENBASE64DOCUMENT),
      plat::DispMethod<C, &C::OpenBase64Bytes>("OpenBase64Bytes", DISPID_RE_OPENBASE64BYTES),
  };
  static const plat::DispTable table{members, sizeof(members) / sizeof(members[0])};
  return table;
}

HRESULT EngineObject::Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                             VARIANT* result, EXCEPINFO* excep, UINT* arg_err) {
  // Only a plain method call with exactly one positional argument is taken here. Any other shape
  // falls to the table, which checks and converts the arguments as it does for the other members.
  if (id == DISPID_RE_OPENBASE64DOCUMENT && (flags & DISPATCH_METHOD) &&
      IsEqualIID(riid, IID_NULL) && params && params->cArgs == 1 && params->cNamedArgs == 0 &&
      params->rgvarg) {
    const VARIANT& arg = params->rgvarg[0];
    // The BSTR is borrowed where it lies, either directly or through a reference. A by-reference
    // argument holding a null pointer fails the test below and goes to the table.
    BSTR text = arg.vt == VT_BSTR                                   ? arg.bstrVal
                : arg.vt == (VT_BYREF | VT_BSTR) && arg.pbstrVal ? *arg.pbstrVal
                                                                  : nullptr;
    if (arg.vt == VT_BSTR || (arg.vt == (VT_BYREF | VT_BSTR) && arg.pbstrVal)) {
      LONG opened = RE_E_NOTBASE64;
      HRESULT hr = OpenBase64Document(text, &opened);
      // The result is filled only on success, as a VT_I4 holding the engine code. The preset value
      // is overwritten, because OpenBase64Document sets *result whenever it is given a pointer.
      if (SUCCEEDED(hr) && result) {
        VariantInit(result);
        result->vt = VT_I4;
        result->lVal = opened;
      }
      return hr;
    }
  }
  if (id == DISPID_RE_OPENBASE64BYTES && (flags & DISPATCH_METHOD) &&
      IsEqualIID(riid, IID_NULL) && params && params->cArgs == 1 && params->cNamedArgs == 0 &&
      params->rgvarg) {
    LONG opened = RE_E_NOTBASE64;
    // The VARIANT is passed by reference, so the array is read in place, and a wrong type comes
    // back from OpenBase64Bytes as DISP_E_TYPEMISMATCH.
    HRESULT hr = OpenBase64Bytes(params->rgvarg[0], &opened);
    if (SUCCEEDED(hr) && result) {
      VariantInit(result);
      result->vt = VT_I4;
      result->lVal = opened;
    }
    return hr;
  }
  return DispatchObject::Invoke(id, riid, lcid, flags, params, result, excep, arg_err);
}

HRESULT EngineObject::get_PrintMode(LONG* value) {
  if (!value) return E_POINTER;
  *value = state_->print_mode;
  return S_OK;
}

HRESULT EngineObject::put_PrintMode(LONG value) {
  // A rejected value leaves the mode unchanged and sets the thread's error information.
  if (value != 0 && value != 1) return Fail(E_INVALIDARG, "PrintMode is 0 or 1.");
  state_->print_mode = value;
  return S_OK;
}

// RE_FLAG_REPAIRED is reported only while a document is open, since repaired describes the current
// document.
HRESULT EngineObject::get_Flags(LONG* value) {
  if (!value) return E_POINTER;
  *value = (state_->has_document ? RE_FLAG_OPEN : 0) |
           (state_->has_document && state_->document.repaired ? RE_FLAG_REPAIRED : 0);
  return S_OK;
}

// The collection shares the engine state, so it stays usable after the engine itself is released.
HRESULT EngineObject::get_Printers(IDispatch** printers) {
  if (!printers) return E_POINTER;
  *printers = nullptr;
  HRESULT hr = state_->EnsurePrinters();
  if (FAILED(hr)) return Fail(hr, "The printer list could not be read.");
  *printers = PrintersObject::Create(state_);
  return *printers ? S_OK : E_OUTOFMEMORY;
}

HRESULT EngineObject::get_Document(IDispatch** document) {
  if (!document) return E_POINTER;
  *document = nullptr;
  // With nothing open, the call fails with error information rather than handing out an empty
  // object.
  if (!state_->has_document) return Fail(E_FAIL, "No document is open.");
  *document = DocumentObject::Create(state_->document);
  return *document ? S_OK : E_OUTOFMEMORY;
}

// ReadPdf resets the document on every failure, so any code but RE_OK leaves no document open.
LONG EngineObject::Open(ByteBuffer&& bytes) {
  LONG result = ReadPdf(std::move(bytes), state_->document);
  state_->has_document = result == RE_OK;
  return result;
}

HRESULT EngineObject::OpenBase64Document(BSTR text, LONG* result) {
  if (!result) return E_POINTER;
  // Closing comes before decoding, so a failed open leaves no document open; the RE_OK that
  // CloseDocument writes is overwritten below.
  CloseDocument(result);
  try {
    ByteBuffer bytes;
    // For example, an empty or null BSTR decodes to no bytes, and ReadPdf then rejects those as
    // RE_E_NOTPDF for lacking a header. A non-Base64 character gives RE_E_NOTBASE64 without
    // reaching ReadPdf.
    if (!DecodeBase64(text, SysStringLen(text), bytes)) {
      *result = RE_E_NOTBASE64;
      return S_OK;
    }
    *result = Open(std::move(bytes));
  } catch (const std::bad_alloc&) {
    *result = RE_E_MEMORY;
  }
  return S_OK;
}

HRESULT EngineObject::OpenBase64Bytes(const VARIANT& data, LONG* result) {
  if (!result) return E_POINTER;
  // A one-byte array is accepted directly or by reference. A null reference pointer, or any other
  // type, ends as a type mismatch.
  SAFEARRAY* sa = data.vt == (VT_ARRAY | VT_UI1)                            ? data.parray
                  : data.vt == (VT_BYREF | VT_ARRAY | VT_UI1) && data.pparray ? *data.pparray
                                                                              : nullptr;
  // With one dimension of one-byte elements, the first bound's cElements counts exactly the
  // characters handed to the decoder.
  if (!sa || SafeArrayGetDim(sa) != 1 || SafeArrayGetElemsize(sa) != 1)
    return DISP_E_TYPEMISMATCH;
  void* text = nullptr;
  // The array is locked before the document is closed, so a failed lock returns with the current
  // document still open.
  HRESULT hr = SafeArrayAccessData(sa, &text);
  if (FAILED(hr)) return hr;
  CloseDocument(result);
  try {
    ByteBuffer bytes;
    if (!DecodeBase64(static_cast<const char*>(text), sa->rgsabound[0].cElements, bytes)) {
      *result = RE_E_NOTBASE64;
    } else {
      *result = Open(std::move(bytes));
    }
  } catch (const std::bad_alloc&) {
    *result = RE_E_MEMORY;
  }
  // Reached after a decode result and after an out-of-memory failure alike, so the lock taken
  // above is released on both.
  SafeArrayUnaccessData(sa);
  return S_OK;
}

HRESULT EngineObject::OpenDocument(BSTR path, LONG* result) {
  if (!result) return E_POINTER;
  CloseDocument(result);
  try {
    ByteBuffer bytes;
    // The file system's name of the document: the wide path in UTF-8, whatever its characters.
    std::string name = plat::BstrToUtf8(path);
    // An empty converted name counts as a file error without touching the file system.
    if (name.empty() || !ReadWholeFile(name, bytes)) {
      *result = RE_E_FILE;
      return S_OK;
    }
    *result = Open(std::move(bytes));
  } catch (const std::bad_alloc&) {
    *result = RE_E_MEMORY;
  }
  return S_OK;
}

HRESULT EngineObject::CloseDocument(LONG* result) {
  state_->has_document = false;
  state_->document = PdfDocument{};
  if (result) *result = RE_OK;
  return S_OK;
}

HRESULT EngineObject::PrintOut(BSTR printer, BSTR title, LONG output, LONG* result) {
  if (!result) return E_POINTER;
  // The output is checked before anything else, so a wrong value is reported even when no document
  // is open.
  if (output != 2) {
    *result = RE_E_OUTPUT;
    return S_OK;
  }
  if (!state_->has_document) {
    *result = RE_E_NODOCUMENT;
    return S_OK;
  }
  try {
    // A printer list that cannot be loaded is reported as a spool error.
    if (FAILED(state_->EnsurePrinters())) {
      *result = RE_E_SPOOL;
      return S_OK;
    }
    // A null BSTR is read as an empty name, since SysStringLen gives zero for null.
    std::u16string wanted(printer ? printer : u"", SysStringLen(printer));
    int index = FindPrinter(state_->printers, wanted);
    if (index < 0) {
      *result = RE_E_NOPRINTER;
      return S_OK;
    }
    const EnginePrinter& p = state_->printers[static_cast<size_t>(index)];
    plat::PrintSettings settings;
    // Bin, duplex and orientation come from the settings stored on the chosen printer; the page
    // count comes from the document.
    settings.bin = BinToPrint(p);
    settings.duplex = static_cast<short>(p.duplex);
    settings.orientation = static_cast<short>(p.orientation);
    settings.pages = static_cast<int>(state_->document.pages);
    std::string job_title = WideToAnsi(title, SysStringLen(title));
    // When ReadPdf repaired the file, these are the mended bytes.
    const auto& pdf = state_->document.bytes;
    *result = FromPrintResult(
        plat::PrintDocument(p.name.c_str(), pdf.data(), pdf.size(), settings, job_title.c_str()));
  } catch (const std::bad_alloc&) {
    *result = RE_E_MEMORY;
  }
  return S_OK;
}

}  // namespace reportengine
