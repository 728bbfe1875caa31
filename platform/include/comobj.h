// Building blocks of an in-process server: the module's lock count behind DllCanUnloadNow, a
// class factory over a creation function, a connection point that keeps its sinks, and the
// path of the library a piece of code lives in.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "ocidl.h"

namespace plat {

// One per library (each library keeps its own: DllCanUnloadNow answers for that library only).
// Every live object and every LockServer(TRUE) holds one lock.
class ComModule {
 public:
  LONG Lock() { return ++locks_; }
  LONG Unlock() { return --locks_; }
  LONG LockCount() const { return locks_.load(); }
  HRESULT CanUnloadNow() const { return locks_.load() == 0 ? S_OK : S_FALSE; }

 private:
  std::atomic<LONG> locks_{0};
};

// Creates one object: `outer` is the controlling unknown when aggregated (null otherwise).
using CreatorFn = HRESULT (*)(IUnknown* outer, REFIID riid, void** object);

// A class factory that lives as long as its library (a static object): while a caller holds a
// reference to it, it holds one module lock.
class ClassFactory final : public IClassFactory {
 public:
  ClassFactory(ComModule& module, const CLSID& clsid, CreatorFn create)
      : module_(module), clsid_(clsid), create_(create) {}
  const CLSID& clsid() const { return clsid_; }

  STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD(CreateInstance)(IUnknown* outer, REFIID riid, void** object) override;
  STDMETHOD(LockServer)(BOOL lock) override;

 private:
  ComModule& module_;
  CLSID clsid_;
  CreatorFn create_;
  std::atomic<ULONG> refs_{0};
};

// DllGetClassObject over a set of factories: CLASS_E_CLASSNOTAVAILABLE for any other class.
HRESULT GetClassObjectFrom(ClassFactory* const* factories, size_t count, REFCLSID clsid,
                           REFIID riid, void** object);

// A connection point owned by its container (it forwards AddRef/Release to the container).
// Sinks must answer the point's interface; Advise keeps a reference until Unadvise.
class ConnectionPoint final : public IConnectionPoint {
 public:
  ConnectionPoint(IConnectionPointContainer* container, const IID& iid)
      : container_(container), iid_(iid) {}
  ~ConnectionPoint();
  const IID& iid() const { return iid_; }
  // The current sinks, each AddRef'ed (the caller releases them).
  std::vector<IUnknown*> Sinks() const;
  // Drops every sink (on the container's end).
  void UnadviseAll();

  STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
  STDMETHOD_(ULONG, AddRef)() override { return container_->AddRef(); }
  STDMETHOD_(ULONG, Release)() override { return container_->Release(); }
  STDMETHOD(GetConnectionInterface)(IID* iid) override;
  STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** out) override;
  STDMETHOD(Advise)(IUnknown* sink, DWORD* cookie) override;
  STDMETHOD(Unadvise)(DWORD cookie) override;
  STDMETHOD(EnumConnections)(IEnumConnections** out) override;

 private:
  IConnectionPointContainer* container_;
  IID iid_;
  std::vector<CONNECTDATA> sinks_;
  DWORD next_cookie_ = 1;
};

// An enumerator over connection points held by the caller (each AddRef'ed while enumerated).
HRESULT CreateConnectionPointEnum(IConnectionPoint* const* points, size_t count,
                                  IEnumConnectionPoints** out);

// Sets the calling thread's error information (what the caller's GetErrorInfo then finds) to
// `source` and `description`, and answers `hr`: a method ends with
//   return plat::FailWithErrorInfo(E_INVALIDARG, u"Signer", u"no such certificate");
// Nothing is set when the error object cannot be made; `hr` is answered all the same.
HRESULT FailWithErrorInfo(HRESULT hr, const std::u16string& source, const std::u16string& description);

// Full path of the shared library (or program) that contains `address`; empty if unknown.
std::string ModulePathOf(const void* address);

// UTF-8 <-> UTF-16 for the layer and tools (the system's code converts with the code page).
std::u16string Utf8ToUtf16(const std::string& text);
std::string Utf16ToUtf8(const std::u16string& text);
std::string BstrToUtf8(BSTR text);
// A new BSTR holding `text` (null on allocation failure).
BSTR Utf8ToBstr(const std::string& text);

}  // namespace plat
