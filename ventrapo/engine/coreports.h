// The report engine, an outside in-process COM server: one instance per worker thread, created
// by its class identifier in a thread that has its own apartment, and driven late-bound through
// IDispatch::Invoke by fixed dispatch ids (no name is ever looked up).
//
// Every call either gives its value or throws CoReportsError: a failing HRESULT, or a null
// object where an object is expected. Callers catch that type only (never everything: a worker
// thread that is ended by force unwinds with the layer's own exception, which must pass).
#pragma once

#include <cstddef>

#include "oleauto.h"

extern const CLSID CLSID_CoReports;
extern const IID IID_ICoReports;

struct CoReportsError {
  HRESULT hr;
};

// An engine object held by one reference, released with the holder.
class CoReportsObject {
 public:
  CoReportsObject() = default;
  explicit CoReportsObject(IDispatch* taken) : disp_(taken) {}  // takes over the reference
  CoReportsObject(const CoReportsObject& o);
  CoReportsObject& operator=(const CoReportsObject& o);
  ~CoReportsObject();
  IDispatch* Dispatch() const { return disp_; }
  void Release();

 protected:
  LONG GetLong(DISPID id) const;
  SHORT GetShort(DISPID id) const;
  // The text as ANSI, cut to `size` - 1 bytes without halving a double-byte character.
  void GetText(DISPID id, char* out, size_t size) const;
  IDispatch* GetObject(DISPID id, VARIANT* args, UINT argc) const;  // never null
  void PutLong(DISPID id, LONG value) const;
  void PutShort(DISPID id, SHORT value) const;
  // A method with its arguments in natural order; its long result.
  LONG CallLong(DISPID id, VARIANT* args, UINT argc) const;

  IDispatch* disp_ = nullptr;
};

class CrDocument : public CoReportsObject {
 public:
  using CoReportsObject::CoReportsObject;
  LONG GetAllPages() const;
  void GetDocumentName(char* out, size_t size) const;
  void GetAuthor(char* out, size_t size) const;
  void GetKeywords(char* out, size_t size) const;
};

class CrPrinter : public CoReportsObject {
 public:
  using CoReportsObject::CoReportsObject;
  void GetPrinterName(char* out, size_t size) const;
  LONG GetOrientation() const;
  void PutOrientation(LONG value) const;
  LONG GetDuplex() const;
  void PutDuplex(LONG value) const;
  SHORT GetDefaultSource() const;
  void PutDefaultSource(SHORT value) const;
  void GetSourceName(char* out, size_t size) const;
  LONG GetPaperSize() const;
  LONG GetPaperLength() const;
  LONG GetPaperWidth() const;
  void GetPaperName(char* out, size_t size) const;
};

class CrPrinters : public CoReportsObject {
 public:
  using CoReportsObject::CoReportsObject;
  LONG GetCount() const;
  CrPrinter GetItem(int index) const;  // from 0
};

class CoReports : public CoReportsObject {
 public:
  // CoCreateInstance by the class identifier, in-process; the failing HRESULT when there is no
  // engine (the object then stays empty).
  HRESULT Create();
  LONG GetPrintMode() const;
  void PutPrintMode(LONG value) const;
  LONG GetFlags() const;
  CrPrinters GetPrinters() const;
  CrDocument GetDocument() const;
  // 0 = opened. Texts are ANSI.
  LONG OpenBase64Document(const char* base64) const;
  // The same document from `length` bytes of Base64 text, handed to the engine as they are;
  // an engine that does not know that member gets them through OpenBase64Document.
  LONG OpenBase64(const char* base64, size_t length) const;
  LONG OpenDocument(const char* path) const;
  LONG CloseDocument() const;
  // 0, -12 and -103 mean printed.
  LONG PrintOut(const char* printer, const char* name, LONG kind) const;
};
