// The report engine's members by their dispatch ids, and the one Invoke path all of them take.
#include "coreports.h"

#include <climits>
#include <cstring>
#include <string>

#include "ole.h"
#include "sjistext.h"
#include "windows.h"

const CLSID CLSID_CoReports = {0x7ECE7ED6, 0x385E, 0x421C, {0xBD, 0x48, 0x08, 0x09, 0xCB, 0x93, 0x82, 0x4C}};
const IID IID_ICoReports = {0x7ECE7ED4, 0x385E, 0x421C, {0xBD, 0x48, 0x08, 0x09, 0xCB, 0x93, 0x82, 0x4C}};

namespace {

// Engine
const DISPID DISPID_PrintMode = 2;
const DISPID DISPID_Flags = 15;
const DISPID DISPID_Printers = 17;
const DISPID DISPID_PrintOut = 24;
const DISPID DISPID_OpenDocument = 25;
const DISPID DISPID_CloseDocument = 26;
const DISPID DISPID_Document = 32;
const DISPID DISPID_OpenBase64Document = 45;
const DISPID DISPID_OpenBase64Bytes = 46;
// Printer collection
const DISPID DISPID_Item = 0;
const DISPID DISPID_Count = 1;
// CrPrinter
const DISPID DISPID_PrinterName = 1;
const DISPID DISPID_Orientation = 3;
const DISPID DISPID_PaperSize = 4;
const DISPID DISPID_PaperLength = 5;
const DISPID DISPID_PaperWidth = 6;
const DISPID DISPID_PaperName = 10;
const DISPID DISPID_Duplex = 11;
const DISPID DISPID_DefaultSource = 17;
const DISPID DISPID_SourceName = 22;
// CrDocument
const DISPID DISPID_DocumentName = 1;
const DISPID DISPID_AllPages = 2;
const DISPID DISPID_Author = 6;
const DISPID DISPID_Keywords = 7;

const UINT MAX_ARGS = 4;

// A VARIANT freed on every way out, the thrown ones included.
struct Var {
  VARIANT v;
  Var() { VariantInit(&v); }
  ~Var() { VariantClear(&v); }
  Var(const Var&) = delete;
  Var& operator=(const Var&) = delete;
};

// Arguments in natural order; the result goes to `result` (not for a put).
void Invoke(IDispatch* d, DISPID id, WORD flags, VARIANT* args, UINT argc, VARIANT* result) {
  // Throws E_POINTER for a null object or for more than MAX_ARGS arguments, so that `reversed` can
  // never overrun.
  if (d == NULL || argc > MAX_ARGS) throw CoReportsError{E_POINTER};
  VARIANT reversed[MAX_ARGS];
  // IDispatch::Invoke takes its arguments last first: PrintOut's {printer, name, kind} go out as
  // {kind, name, printer}. The copies are shallow, so the caller's VARIANTs still own their
  // contents.
  for (UINT i = 0; i < argc; i++) reversed[i] = args[argc - 1 - i];
  // A property put must name its single argument DISPID_PROPERTYPUT; gets and method calls pass no
  // named arguments.
  DISPID named = DISPID_PROPERTYPUT;
  bool put = (flags & DISPATCH_PROPERTYPUT) != 0;
  DISPPARAMS params = {reversed, put ? &named : NULL, argc, put ? 1u : 0u};
  EXCEPINFO excep;
  memset(&excep, 0, sizeof(excep));
  UINT argErr = 0;
  // A put asks for no result, so `result` is left untouched for it.
  HRESULT hr = d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, put ? NULL : result,
                         &excep, &argErr);
  // The strings of `excep` start out NULL from the memset, so only those the callee filled are
  // freed here; freeing a NULL BSTR does nothing.
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrHelpFile);
  if (FAILED(hr)) {
    if (result) VariantClear(result);
    // When the member raised an exception with a failing scode, that scode is thrown instead of
    // the generic DISP_E_EXCEPTION. A result left partly filled was cleared just above.
    throw CoReportsError{hr == DISP_E_EXCEPTION && FAILED(excep.scode) ? excep.scode : hr};
  }
}

// Converts in place, and only when the type differs; a failed conversion throws its HRESULT and
// leaves the caller's Var to clear the value.
void Convert(Var& value, VARTYPE vt) {
  if (value.v.vt == vt) return;
  HRESULT hr = VariantChangeType(&value.v, &value.v, 0, vt);
  if (FAILED(hr)) throw CoReportsError{hr};
}

// ANSI text as a BSTR that the holder frees.
struct WideText {
  BSTR b = NULL;
  explicit WideText(const char* text) {
    size_t len = strlen(text);
    // Keeps the length within the int that MultiByteToWideChar takes.
    if (len > INT_MAX / 2) throw CoReportsError{E_OUTOFMEMORY};
    int chars = MultiByteToWideChar(CP_ACP, 0, text, (int)len, NULL, 0);
    // SysAllocStringLen allocates room for `chars` characters plus a terminator, which is written
    // below. Empty text gives a zero-length BSTR, not NULL.
    b = SysAllocStringLen(NULL, (UINT)chars);
    if (b == NULL) throw CoReportsError{E_OUTOFMEMORY};
    if (chars > 0) MultiByteToWideChar(CP_ACP, 0, text, (int)len, b, chars);
    b[chars] = 0;
  }
  ~WideText() { SysFreeString(b); }
  WideText(const WideText&) = delete;
  WideText& operator=(const WideText&) = delete;
};

// Measures the ANSI length, converts into a std::string, then hands the text to SjisCopyBounded
// with `size`. A zero size leaves `out` untouched; a NULL BSTR leaves it empty.
void WideToAnsi(BSTR b, char* out, size_t size) {
  if (size == 0) return;
  out[0] = 0;
  if (b == NULL) return;
  int len = (int)SysStringLen(b);
  int bytes = WideCharToMultiByte(CP_ACP, 0, b, len, NULL, 0, NULL, NULL);
  std::string ansi((size_t)bytes, '\0');
  if (bytes > 0) WideCharToMultiByte(CP_ACP, 0, b, len, ansi.data(), bytes, NULL, NULL);
  SjisCopyBounded(out, size, ansi.c_str());
}

}  // namespace

// ---- any engine object ---------------------------------------------------------------------

CoReportsObject::CoReportsObject(const CoReportsObject& o) : disp_(o.disp_) {
  if (disp_) disp_->AddRef();
}

// AddRef comes before Release, so assigning an object to itself never drops the last reference to
// the shared IDispatch.
CoReportsObject& CoReportsObject::operator=(const CoReportsObject& o) {
  if (o.disp_) o.disp_->AddRef();
  Release();
  disp_ = o.disp_;
  return *this;
}

CoReportsObject::~CoReportsObject() { Release(); }

void CoReportsObject::Release() {
  // `disp_` is cleared before Release is called, so the object no longer holds the pointer while
  // the interface is being released.
  IDispatch* d = disp_;
  disp_ = NULL;
  if (d) d->Release();
}

LONG CoReportsObject::GetLong(DISPID id) const {
  Var r;
  Invoke(disp_, id, DISPATCH_PROPERTYGET, NULL, 0, &r.v);
  Convert(r, VT_I4);
  return r.v.lVal;
}

SHORT CoReportsObject::GetShort(DISPID id) const {
  Var r;
  Invoke(disp_, id, DISPATCH_PROPERTYGET, NULL, 0, &r.v);
  Convert(r, VT_I2);
  return r.v.iVal;
}

void CoReportsObject::GetText(DISPID id, char* out, size_t size) const {
  Var r;
  Invoke(disp_, id, DISPATCH_PROPERTYGET, NULL, 0, &r.v);
  Convert(r, VT_BSTR);
  WideToAnsi(r.v.bstrVal, out, size);
}

// Throws when the property yields no object. The returned pointer carries a reference of its own,
// which the wrapper built from it takes over.
IDispatch* CoReportsObject::GetObject(DISPID id, VARIANT* args, UINT argc) const {
  Var r;
  Invoke(disp_, id, DISPATCH_PROPERTYGET, args, argc, &r.v);
  Convert(r, VT_DISPATCH);
  if (r.v.pdispVal == NULL) throw CoReportsError{E_POINTER};
  IDispatch* d = r.v.pdispVal;
  d->AddRef();  // the holder's reference; the VARIANT's own goes with it
  return d;
}

void CoReportsObject::PutLong(DISPID id, LONG value) const {
  // A VT_I4 VARIANT owns nothing, so this stack value needs neither VariantInit nor VariantClear.
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = value;
  Invoke(disp_, id, DISPATCH_PROPERTYPUT, &v, 1, NULL);
}

void CoReportsObject::PutShort(DISPID id, SHORT value) const {
  VARIANT v;
  v.vt = VT_I2;
  v.iVal = value;
  Invoke(disp_, id, DISPATCH_PROPERTYPUT, &v, 1, NULL);
}

LONG CoReportsObject::CallLong(DISPID id, VARIANT* args, UINT argc) const {
  Var r;
  Invoke(disp_, id, DISPATCH_METHOD, args, argc, &r.v);
  Convert(r, VT_I4);
  return r.v.lVal;
}

// ---- document ------------------------------------------------------------------------------

LONG CrDocument::GetAllPages() const { return GetLong(DISPID_AllPages); }
void CrDocument::GetDocumentName(char* out, size_t size) const { GetText(DISPID_DocumentName, out, size); }
void CrDocument::GetAuthor(char* out, size_t size) const { GetText(DISPID_Author, out, size); }
void CrDocument::GetKeywords(char* out, size_t size) const { GetText(DISPID_Keywords, out, size); }

// ---- printer -------------------------------------------------------------------------------

void CrPrinter::GetPrinterName(char* out, size_t size) const { GetText(DISPID_PrinterName, out, size); }
LONG CrPrinter::GetOrientation() const { return GetLong(DISPID_Orientation); }
void CrPrinter::PutOrientation(LONG value) const { PutLong(DISPID_Orientation, value); }
LONG CrPrinter::GetDuplex() const { return GetLong(DISPID_Duplex); }
void CrPrinter::PutDuplex(LONG value) const { PutLong(DISPID_Duplex, value); }
SHORT CrPrinter::GetDefaultSource() const { return GetShort(DISPID_DefaultSource); }
void CrPrinter::PutDefaultSource(SHORT value) const { PutShort(DISPID_DefaultSource, value); }
void CrPrinter::GetSourceName(char* out, size_t size) const { GetText(DISPID_SourceName, out, size); }
LONG CrPrinter::GetPaperSize() const { return GetLong(DISPID_PaperSize); }
LONG CrPrinter::GetPaperLength() const { return GetLong(DISPID_PaperLength); }
LONG CrPrinter::GetPaperWidth() const { return GetLong(DISPID_PaperWidth); }
void CrPrinter::GetPaperName(char* out, size_t size) const { GetText(DISPID_PaperName, out, size); }

// ---- printer collection --------------------------------------------------------------------

LONG CrPrinters::GetCount() const { return GetLong(DISPID_Count); }

CrPrinter CrPrinters::GetItem(int index) const {
  VARIANT i;
  // The printer index is passed as VT_INT to the collection's Item member.
  i.vt = VT_INT;
  i.intVal = index;
  return CrPrinter(GetObject(DISPID_Item, &i, 1));
}

// ---- engine --------------------------------------------------------------------------------

HRESULT CoReports::Create() {
  // Drops any engine held before. On failure the object holds none and the failing HRESULT is
  // returned.
  Release();
  IDispatch* d = NULL;
  HRESULT hr = CoCreateInstance(CLSID_CoReports, NULL, CLSCTX_INPROC_SERVER, IID_ICoReports,
                                reinterpret_cast<void**>(&d));
  if (FAILED(hr)) return hr;
  // A success that still yields no interface is reported as E_POINTER.
  if (d == NULL) return E_POINTER;
  disp_ = d;
  return hr;
}

LONG CoReports::GetPrintMode() const { return GetLong(DISPID_PrintMode); }
void CoReports::PutPrintMode(LONG value) const { PutLong(DISPID_PrintMode, value); }
LONG CoReports::GetFlags() const { return GetLong(DISPID_Flags); }
CrPrinters CoReports::GetPrinters() const { return CrPrinters(GetObject(DISPID_Printers, NULL, 0)); }
CrDocument CoReports::GetDocument() const { return CrDocument(GetObject(DISPID_Document, NULL, 0)); }

LONG CoReports::OpenBase64Document(const char* base64) const {
  // The BSTR stays owned by `text` and is freed when the method returns; `a` only borrows it and
  // is never cleared.
  WideText text(base64);
  VARIANT a;
  a.vt = VT_BSTR;
  a.bstrVal = text.b;
  return CallLong(DISPID_OpenBase64Document, &a, 1);
}

LONG CoReports::OpenBase64(const char* base64, size_t length) const {
  // The engine reads the caller's buffer through a fixed array descriptor laid over it: no
  // copy, no wide text. The descriptor counts 32 bits; a longer text goes the wide way.
  if (length <= 0xFFFFFFFFu) {
    // The descriptor and its data live only for this call. The static and fixed-size flags mark
    // the caller's buffer as one the array neither owns nor resizes.
    SAFEARRAY sa = {};
    sa.cDims = 1;
    sa.fFeatures = FADF_STATIC | FADF_FIXEDSIZE;
    sa.cbElements = 1;
    sa.pvData = const_cast<char*>(base64);
    sa.rgsabound[0].cElements = (ULONG)length;
    VARIANT a;
    a.vt = VT_ARRAY | VT_UI1;
    a.parray = &sa;
    try {
      return CallLong(DISPID_OpenBase64Bytes, &a, 1);
    } catch (const CoReportsError& e) {
      // Only a missing byte member falls through to the text path; every other failure is thrown
      // on. A length beyond 32 bits never tries the byte member.
      if (e.hr != DISP_E_MEMBERNOTFOUND) throw;
    }
  }
  // An engine without the byte member takes the text as it always has.
  return OpenBase64Document(base64);
}

LONG CoReports::OpenDocument(const char* path) const {
  WideText text(path);
  VARIANT a;
  a.vt = VT_BSTR;
  a.bstrVal = text.b;
  return CallLong(DISPID_OpenDocument, &a, 1);
}

LONG CoReports::CloseDocument() const { return CallLong(DISPID_CloseDocument, NULL, 0); }

// Arguments are listed in natural order (printer, name, kind); Invoke reverses them. Both BSTRs
// are freed on every way out, including a throw.
LONG CoReports::PrintOut(const char* printer, const char* name, LONG kind) const {
  WideText p(printer);
  WideText n(name);
  VARIANT a[3];
  a[0].vt = VT_BSTR;
  a[0].bstrVal = p.b;
  a[1].vt = VT_BSTR;
  a[1].bstrVal = n.b;
  a[2].vt = VT_I4;
  a[2].lVal = kind;
  return CallLong(DISPID_PrintOut, a, 3);
}
