// The PARAM tags of the object element, as the property bag a browser hands to
// IPersistPropertyBag::Load: every value is a string.
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "ole.h"

namespace pagehost {

class ParamBag final : public IPropertyBag {
 public:
  void Add(const std::string& name, const std::string& value) { params_.emplace_back(name, value); }
  bool Empty() const { return params_.empty(); }

  STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
  STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
  STDMETHOD_(ULONG, Release)() override { return --refs_; }  // owned by the host
  STDMETHOD(Read)(LPCOLESTR name, VARIANT* value, IErrorLog* log) override;
  STDMETHOD(Write)(LPCOLESTR name, VARIANT* value) override;

 private:
  std::vector<std::pair<std::string, std::string>> params_;
  std::atomic<ULONG> refs_{1};
};

}  // namespace pagehost
