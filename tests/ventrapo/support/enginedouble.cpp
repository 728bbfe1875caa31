#include "enginedouble.h"

#include <atomic>

#include "comobj.h"
#include "coreports.h"
#include "windows.h"

namespace vstest {

// Compares whole recorded strings, so a put must be counted with its index and value as recorded,
// e.g. "put Duplex[0]=2" rather than "put Duplex".
int EngineState::Count(const std::string& call) const {
  int n = 0;
  for (const std::string& c : calls)
    if (c == call) n++;
  return n;
}

namespace {

// A null BSTR gives "". Otherwise the length comes from SysStringLen, so the conversion covers the
// whole BSTR rather than stopping at a first zero.
std::string Narrow(BSTR b) { return b ? plat::Utf16ToUtf8(std::u16string(b, SysStringLen(b))) : ""; }

// One engine object: the engine itself, the printer collection, a printer (by index) or the
// open document. Every member answers by dispatch id only, with the argument types the
// engine's interface gives.
class Obj final : public IDispatch {
 public:
  enum Kind { Engine, Printers, Printer, Document };
  // Starts with one reference, owned by whoever made it, and stays counted in liveObjects until
  // its last Release.
  Obj(EngineState* s, Kind k, int index = 0) : s_(s), kind_(k), index_(index) { s_->liveObjects++; }

  STDMETHOD(QueryInterface)(REFIID riid, void** o) override {
    // Only the engine object also accepts the engine's own interface id; every kind hands out the
    // same IDispatch pointer with an extra reference.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        (kind_ == Engine && IsEqualIID(riid, IID_ICoReports))) {
      *o = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *o = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
  STDMETHOD_(ULONG, Release)() override {
    // The count is taken once from the atomic decrement, so only the Release that brings it to
    // zero uncounts and deletes the object.
    ULONG r = --refs_;
    if (r == 0) {
      s_->liveObjects--;
      delete this;
    }
    return r;
  }
  STDMETHOD(GetTypeInfoCount)(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;  // the engine's callers never look a name up
  }
  STDMETHOD(Invoke)(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT* result, EXCEPINFO*,
                    UINT*) override {
    // The flags rank put, then get, then call. A request that sets PROPERTYGET together with
    // METHOD is handled as a get, and is refused for a member that is only a method.
    bool put = (flags & DISPATCH_PROPERTYPUT) != 0;
    bool get = !put && (flags & DISPATCH_PROPERTYGET) != 0;
    bool call = !put && !get && (flags & DISPATCH_METHOD) != 0;
    // A put must carry exactly one argument, named as the property-put value.
    if (put && (p->cNamedArgs != 1 || p->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT || p->cArgs != 1))
      return DISP_E_PARAMNOTFOUND;
    Member m = Find(id);
    if (!m.name) return DISP_E_MEMBERNOTFOUND;
    const char* verb = put ? "put " : get ? "get " : "call ";
    // A member used the wrong way, e.g. a put of the read-only Flags, is refused before anything
    // is recorded.
    if ((put && !m.canPut) || (get && !m.canGet) || (call && !m.isMethod)) return DISP_E_MEMBERNOTFOUND;
    std::string key = std::string(verb) + m.name;
    std::string rec = key;
    // Printer calls carry their index and puts carry their value. A put of 2 on DefaultSource of
    // printer 1 records "put DefaultSource[1]=2". The value is read as a short only when the
    // argument is VT_I2.
    if (kind_ == Printer) rec += "[" + std::to_string(index_) + "]";
    if (put) rec += "=" + std::to_string(p->rgvarg[0].vt == VT_I2 ? p->rgvarg[0].iVal : p->rgvarg[0].lVal);
    s_->calls.push_back(rec);
    // The call is recorded before the requested failure, so a failed call still shows in calls.
    // The erase consumes the entry, so only the next such call fails.
    if (s_->failOnce.erase(key)) return E_FAIL;
    if (result) VariantInit(result);
    // nullOnce is consumed here for any member, but only the members that answer an object act on
    // it.
    return Answer(id, put, p, result, s_->nullOnce.erase(key) > 0);
  }

 private:
  struct Member {
    const char* name = nullptr;
    bool canGet = false, canPut = false, isMethod = false;
  };

  // Maps a dispatch id to the member's name and allowed uses for this kind of object. An unknown
  // id gives the empty Member, whose null name Invoke refuses.
  Member Find(DISPID id) const {
    switch (kind_) {
      case Engine:
        switch (id) {
          case 2: return {"PrintMode", true, true, false};
          case 15: return {"Flags", true, false, false};
          case 17: return {"Printers", true, false, false};
          case 24: return {"PrintOut", false, false, true};
          case 25: return {"OpenDocument", false, false, true};
          case 26: return {"CloseDocument", false, false, true};
          case 32: return {"Document", true, false, false};
          case 45: return {"OpenBase64Document", false, false, true};
        }
        break;
      case Printers:
        if (id == 0) return {"Item", true, false, false};
        if (id == 1) return {"Count", true, false, false};
        break;
      case Printer:
        switch (id) {
          case 1: return {"PrinterName", true, false, false};
          case 3: return {"Orientation", true, true, false};
          case 4: return {"PaperSize", true, false, false};
          case 5: return {"PaperLength", true, false, false};
          case 6: return {"PaperWidth", true, false, false};
          case 10: return {"PaperName", true, false, false};
          case 11: return {"Duplex", true, true, false};
          case 17: return {"DefaultSource", true, true, false};
          case 22: return {"SourceName", true, false, false};
        }
        break;
      case Document:
        switch (id) {
          case 1: return {"DocumentName", true, false, false};
          case 2: return {"AllPages", true, false, false};
          case 6: return {"Author", true, false, false};
          case 7: return {"Keywords", true, false, false};
        }
        break;
    }
    return {};
  }

  static HRESULT Long(VARIANT* r, int32_t v) {
    r->vt = VT_I4;
    r->lVal = v;
    return S_OK;
  }
  static HRESULT Text(VARIANT* r, const std::string& utf8) {
    r->vt = VT_BSTR;
    r->bstrVal = SysAllocString(plat::Utf8ToUtf16(utf8).c_str());
    return S_OK;
  }
  // With null set, the new object is released at once, so it is deleted and liveObjects returns to
  // its earlier value. Otherwise the caller takes the single reference it was made with.
  HRESULT Object(VARIANT* r, Obj* o, bool null) {
    r->vt = VT_DISPATCH;
    r->pdispVal = null ? nullptr : o;
    if (null) o->Release();
    return S_OK;
  }
  // Arguments arrive last first; a wrong type is refused as the real server would.
  static bool Arg(DISPPARAMS* p, UINT natural, VARTYPE vt, VARIANT** out) {
    // natural counts from the first argument as written, while rgvarg holds the arguments in
    // reverse. With three arguments, natural 0 is rgvarg[2] and natural 2 is rgvarg[0].
    if (natural >= p->cArgs) return false;
    VARIANT* v = &p->rgvarg[p->cArgs - 1 - natural];
    if (v->vt != vt) return false;
    *out = v;
    return true;
  }

  // Runs only after Invoke has checked the member and its use, so each case only has to tell a get
  // from a put. A put stores into EngineState or the printer and returns S_OK with no result.
  HRESULT Answer(DISPID id, bool put, DISPPARAMS* p, VARIANT* r, bool null) {
    VARIANT* a = nullptr;
    VARIANT* b = nullptr;
    VARIANT* c = nullptr;
    if (kind_ == Engine) {
      switch (id) {
        case 2:
          if (!put) return Long(r, s_->printMode);
          if (!Arg(p, 0, VT_I4, &a)) return DISP_E_TYPEMISMATCH;
          s_->printMode = a->lVal;
          return S_OK;
        case 15: return Long(r, 0x10);
        case 17: return Object(r, new Obj(s_, Printers), null);
        case 24: {
          if (p->cArgs != 3) return DISP_E_BADPARAMCOUNT;
          if (!Arg(p, 0, VT_BSTR, &a) || !Arg(p, 1, VT_BSTR, &b) || !Arg(p, 2, VT_I4, &c))
            return DISP_E_TYPEMISMATCH;
          // Keeps a copy of the print mode and of every printer's settings as they stand at this
          // call, so later puts do not change what the test sees for this PrintOut.
          s_->printOuts.push_back(
              PrintOutCall{Narrow(a->bstrVal), Narrow(b->bstrVal), c->lVal, s_->printMode, s_->printers});
          // The hook runs after the call is recorded and before its result is returned.
          if (s_->onPrintOut) s_->onPrintOut();
          return Long(r, s_->printOutResult);
        }
        case 25: return Long(r, -1);
        case 26: return Long(r, 0);
        case 32: return Object(r, new Obj(s_, Document), null);
        case 45:
          if (p->cArgs != 1 || !Arg(p, 0, VT_BSTR, &a)) return DISP_E_TYPEMISMATCH;
          s_->opened.push_back(Narrow(a->bstrVal));
          return Long(r, s_->openResult);
      }
    } else if (kind_ == Printers) {
      if (id == 1) return Long(r, (int32_t)s_->printers.size());
      // Any id other than Count reaching here is Item, whose single argument must be a VT_INT
      // index within the printer list.
      if (p->cArgs != 1 || !Arg(p, 0, VT_INT, &a)) return DISP_E_TYPEMISMATCH;
      if (a->intVal < 0 || a->intVal >= (int)s_->printers.size()) return DISP_E_BADINDEX;
      return Object(r, new Obj(s_, Printer, a->intVal), null);
    } else if (kind_ == Printer) {
      // index_ was checked against the list when Item made this object. This indexing relies on
      // printers not shrinking while a printer object is alive.
      DoublePrinter& pr = s_->printers[index_];
      switch (id) {
        case 1: return Text(r, pr.name);
        case 3:
          if (!put) return Long(r, pr.orientation);
          if (!Arg(p, 0, VT_I4, &a)) return DISP_E_TYPEMISMATCH;
          pr.orientation = a->lVal;
          return S_OK;
        case 4: return Long(r, 9);
        case 5: return Long(r, 2970);
        case 6: return Long(r, 2100);
        case 10: return Text(r, "A4 210 x 297 mm");
        case 11:
          if (!put) return Long(r, pr.duplex);
          if (!Arg(p, 0, VT_I4, &a)) return DISP_E_TYPEMISMATCH;
          pr.duplex = a->lVal;
          return S_OK;
        case 17:
          if (!put) {
            // DefaultSource is the one member answered as a 16-bit VT_I2 value, and its put
            // likewise insists on VT_I2.
            r->vt = VT_I2;
            r->iVal = pr.source;
            return S_OK;
          }
          if (!Arg(p, 0, VT_I2, &a)) return DISP_E_TYPEMISMATCH;
          pr.source = a->iVal;
          return S_OK;
        // The name follows the source last put; with the default source of 7 it reads "Tray 7".
        case 22: return Text(r, "Tray " + std::to_string(pr.source));
      }
    } else {
      switch (id) {
        case 1: return Text(r, "Invoice");
        case 2: return Long(r, s_->pages);
        case 6: return Text(r, "Accounts");
        case 7: return Text(r, std::string(100, 'k'));  // longer than the log keeps
      }
    }
    return DISP_E_MEMBERNOTFOUND;
  }

  EngineState* s_;
  Kind kind_;
  int index_;
  std::atomic<ULONG> refs_{1};
};

}  // namespace

struct EngineDouble::Factory final : IClassFactory {
  explicit Factory(EngineState* s) : s(s) {}
  STDMETHOD(QueryInterface)(REFIID riid, void** o) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *o = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *o = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
  STDMETHOD_(ULONG, Release)() override {
    ULONG r = --refs;
    if (r == 0) delete this;
    return r;
  }
  // The engine starts with one reference and QueryInterface adds the caller's. The Release then
  // leaves the caller with the single reference, or deletes the engine when the interface was
  // refused. created counts only successful creations.
  STDMETHOD(CreateInstance)(IUnknown* outer, REFIID riid, void** o) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    Obj* engine = new Obj(s, Obj::Engine);
    HRESULT hr = engine->QueryInterface(riid, o);
    engine->Release();
    if (SUCCEEDED(hr)) s->created++;
    return hr;
  }
  // Keeps no lock count; the factory lives exactly as long as its EngineDouble.
  STDMETHOD(LockServer)(BOOL) override { return S_OK; }
  EngineState* s;
  std::atomic<ULONG> refs{1};
};

EngineDouble::EngineDouble(EngineState* state) : factory_(new Factory(state)) {
  // Registered for multiple use, so every creation request for the engine's class in this process
  // gets a fresh engine from this one factory, until the destructor revokes it with cookie_.
  CoRegisterClassObject(CLSID_CoReports, factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_);
}

EngineDouble::~EngineDouble() {
  CoRevokeClassObject(cookie_);
  // Revoking first stops new creations; the release then drops the reference the factory was made
  // with.
  factory_->Release();
}

}  // namespace vstest
