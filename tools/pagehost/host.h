// The page: one embedded object at a time, created by ProgID and driven through IDispatch.
#pragma once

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
  void Put(const std::string& name, const VARIANT& value);
  // The property's value, or the method's result (VT_EMPTY when it gives none).
  VARIANT Get(const std::string& name);
  VARIANT Call(const std::string& name, VARIANT* args, size_t count);
  void Release();
  bool HasObject() const { return dispatch_ != nullptr; }
  // The page's own window: a control activated in place puts its window under it.
  HWND Page() const { return page_; }

  // A value as the script prints it (booleans as True/False).
  static std::string Text(const VARIANT& v);

 private:
  DISPID IdOf(const std::string& name);
  VARIANT Invoke(const std::string& name, WORD flags, VARIANT* args, size_t count, bool put);
  void Need() const;

  ParamBag params_;
  HWND page_ = nullptr;
  IUnknown* object_ = nullptr;
  IDispatch* dispatch_ = nullptr;
  IOleObject* ole_ = nullptr;
  IOleClientSite* site_ = nullptr;
};

}  // namespace pagehost
