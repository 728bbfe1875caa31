// The page: one embedded object at a time, created by ProgID and driven through IDispatch.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "ole.h"
#include "propbag.h"
#include "winwindow.h"

namespace pagehost {

// A failed statement: the message is shown and the script stops.
struct HostError {
  std::string message;
};

class Host {
 public:
  Host();
  ~Host();

  // DllRegisterServer, or DllInstall(TRUE, "user") when per_user (and the reverse).
  void Register(const std::string& library, bool per_user, bool install);
  void AddParam(const std::string& name, const std::string& value) { params_.Add(name, value); }
  // CLSIDFromProgID, CoCreateInstance, the safety handshake, the client site, the PARAM tags,
  // in-place activation: the order a browser follows for an object element.
  void Create(const std::string& progid);
  void Put(const std::string& name, const VARIANT& value) { Put(name, const_cast<VARIANT*>(&value), 1); }
  // An indexed put: the leading `count - 1` values are the index, the last one the value.
  void Put(const std::string& name, VARIANT* values, size_t count);
  // The property's value, or the method's result (VT_EMPTY when it gives none). `name` may be a
  // dotted path, OBJECT.MEMBER...: OBJECT is an object kept from an earlier get or call of that
  // name (or else the page object's property of that name), each further part a property of the
  // object before it.
  VARIANT Get(const std::string& name);
  VARIANT Call(const std::string& name, VARIANT* args, size_t count);
  // Releases the object and every object kept from it.
  void Release();
  bool HasObject() const { return dispatch_ != nullptr; }
  // The ProgID the object was created from (empty when there is none).
  const std::string& ProgId() const { return progid_; }
  // The page's own window: a control activated in place puts its window under it.
  HWND Page() const { return page_; }

  // A value as the script prints it (booleans as True/False, dates as YYYY-MM-DD HH:MM:SS,
  // objects as "(object)").
  static std::string Text(const VARIANT& v);

 private:
  DISPID IdOf(IDispatch* target, const std::string& name);
  VARIANT Invoke(IDispatch* target, const std::string& name, WORD flags, VARIANT* args, size_t count,
                 bool put);
  // An object that a get or call of the page object returned is kept under the member's name
  // (a later one of the same name replaces it), so that dotted paths can read through it.
  void Keep(const std::string& name, const VARIANT& v);
  void ReleaseKept();
  void Need() const;

  ParamBag params_;
  std::string progid_;
  std::map<std::string, IDispatch*> kept_;  // lower-case member name -> one reference
  HWND page_ = nullptr;
  IUnknown* object_ = nullptr;
  IDispatch* dispatch_ = nullptr;
  IOleObject* ole_ = nullptr;
  IOleClientSite* site_ = nullptr;
};

}  // namespace pagehost
