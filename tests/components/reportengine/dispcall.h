// Late-bound calls by dispatch id, the way the print stage and the printer inventory drive the
// report engine: IDispatch::Invoke with positional arguments and error information.
#pragma once

#include <string>
#include <vector>

#include "ole.h"

namespace vstest {

// A VARIANT that clears itself.
struct Var {
  VARIANT v;
  Var() { VariantInit(&v); }
  ~Var() { VariantClear(&v); }
  Var(const Var&) = delete;
  Var& operator=(const Var&) = delete;
  static VARIANT Long(LONG x);
  static VARIANT Int(int x);  // VT_INT
  static VARIANT Short(short x);
  static VARIANT Text(const std::string& utf8);  // VT_BSTR, owned by whoever clears it
};

class Disp {
 public:
  explicit Disp(IDispatch* d = nullptr) : d_(d) {}  // takes the reference
  ~Disp() { if (d_) d_->Release(); }
  Disp(Disp&& o) noexcept : d_(o.d_) { o.d_ = nullptr; }
  Disp& operator=(Disp&& o) noexcept {
    if (this != &o) {
      if (d_) d_->Release();
      d_ = o.d_;
      o.d_ = nullptr;
    }
    return *this;
  }
  Disp(const Disp&) = delete;
  Disp& operator=(const Disp&) = delete;
  IDispatch* get() const { return d_; }
  explicit operator bool() const { return d_ != nullptr; }

  // Invoke with `args` in natural order (they are cleared after the call). With a failing
  // member the result is DISP_E_EXCEPTION and `excep_text` holds its description.
  HRESULT Invoke(DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT* result);
  HRESULT Put(DISPID id, VARIANT value);

  // Convenience for tests: a failing HRESULT fails the current test and gives 0 / "" / null.
  LONG Long(DISPID id, std::vector<VARIANT> args = {}, WORD flags = DISPATCH_PROPERTYGET);
  std::string Text(DISPID id);
  Disp Object(DISPID id, std::vector<VARIANT> args = {});

  std::string excep_text;

 private:
  IDispatch* d_;
};

}  // namespace vstest
