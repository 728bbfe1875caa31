// IDispatch from a static member table: a library lists each member of its dual interface
// once (name, dispatch id, kind, the C++ method), and GetIDsOfNames/Invoke work from that
// table. Argument and result types come from the method's signature; the last parameter is the
// result when it points at one of the automation types (LONG*, BSTR*, VARIANT*, IDispatch** ...).
//
//   static const plat::DispMember kMembers[] = {
//     plat::DispGet<CMyObj, &CMyObj::get_Name>("Name", 1),
//     plat::DispPut<CMyObj, &CMyObj::put_Name>("Name", 1),
//     plat::DispMethod<CMyObj, &CMyObj::DoIt>("DoIt", 2),
//   };
//   class CMyObj : public plat::DispatchImpl<CMyObj, IMyObj> {
//     static const plat::DispTable& DispatchTable();  // {kMembers, count}
//   };
#pragma once

#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "oleauto.h"

namespace plat {

enum class DispKind : unsigned char {
  Method = DISPATCH_METHOD,
  PropGet = DISPATCH_PROPERTYGET,
  PropPut = DISPATCH_PROPERTYPUT,
  PropPutRef = DISPATCH_PROPERTYPUTREF,
};

// Calls the member on `self` with the arguments in natural order, each already of the member's
// argument type; stores the result (owned) in `result` when that is not null.
using DispThunk = HRESULT (*)(void* self, VARIANT* args, VARIANT* result);

struct DispMember {
  const char* name;      // ASCII; matched without regard to case
  DISPID id;
  DispKind kind;
  DispThunk call;
  UINT argc;             // arguments without the result
  const VARTYPE* args;   // their types (VT_VARIANT: passed as the caller gave it)
  VARTYPE result;        // VT_EMPTY when the member gives no result
};

struct DispTable {
  const DispMember* members;
  size_t count;
};

// Table lookups and the call itself; DispatchImpl below forwards to these.
HRESULT DispGetIDsOfNames(const DispTable& table, LPOLESTR* names, UINT count, DISPID* ids);
// Finds the member by id and kind (a property get also answers DISPATCH_METHOD), checks the
// argument count (DISP_E_BADPARAMCOUNT), converts each argument (DISP_E_TYPEMISMATCH with
// *arg_err set to its index in rgvarg), calls it. A failing member result becomes
// DISP_E_EXCEPTION with `excep` filled from the thread's error information when `excep` is
// given; without `excep` the member's own result is returned.
HRESULT DispInvoke(const DispTable& table, void* self, DISPID id, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excep, UINT* arg_err);
// The member of `table` with that name and kind, or null.
const DispMember* DispFind(const DispTable& table, DISPID id, DispKind kind);

// ---- argument and result traits -----------------------------------------------------------
template <class T> struct DispIn;
#define PLAT_DISP_IN(T, VT, FIELD) \
  template <> struct DispIn<T> {   \
    static constexpr VARTYPE vt = VT; \
    static T get(VARIANT& v) { return v.FIELD; } \
  };
PLAT_DISP_IN(LONG, VT_I4, lVal)
PLAT_DISP_IN(SHORT, VT_I2, iVal)
PLAT_DISP_IN(BYTE, VT_UI1, bVal)
PLAT_DISP_IN(ULONG, VT_UI4, ulVal)
PLAT_DISP_IN(LONGLONG, VT_I8, llVal)
PLAT_DISP_IN(FLOAT, VT_R4, fltVal)
PLAT_DISP_IN(DOUBLE, VT_R8, dblVal)
PLAT_DISP_IN(BSTR, VT_BSTR, bstrVal)
PLAT_DISP_IN(IDispatch*, VT_DISPATCH, pdispVal)
PLAT_DISP_IN(IUnknown*, VT_UNKNOWN, punkVal)
#undef PLAT_DISP_IN
template <> struct DispIn<VARIANT> {
  static constexpr VARTYPE vt = VT_VARIANT;
  static VARIANT get(VARIANT& v) { return v; }
};
template <> struct DispIn<const VARIANT&> {
  static constexpr VARTYPE vt = VT_VARIANT;
  static const VARIANT& get(VARIANT& v) { return v; }
};

template <class T> struct DispOut { static constexpr bool ok = false; };
#define PLAT_DISP_OUT(T, VT, FIELD)                                          \
  template <> struct DispOut<T> {                                            \
    static constexpr bool ok = true;                                         \
    static constexpr VARTYPE vt = VT;                                        \
    static void put(VARIANT* r, T x) { r->vt = VT; r->FIELD = x; }           \
    static void drop(T&) {}                                                  \
  };
PLAT_DISP_OUT(LONG, VT_I4, lVal)
PLAT_DISP_OUT(SHORT, VT_I2, iVal)
PLAT_DISP_OUT(BYTE, VT_UI1, bVal)
PLAT_DISP_OUT(ULONG, VT_UI4, ulVal)
PLAT_DISP_OUT(LONGLONG, VT_I8, llVal)
PLAT_DISP_OUT(FLOAT, VT_R4, fltVal)
PLAT_DISP_OUT(DOUBLE, VT_R8, dblVal)
#undef PLAT_DISP_OUT
template <> struct DispOut<BSTR> {
  static constexpr bool ok = true;
  static constexpr VARTYPE vt = VT_BSTR;
  static void put(VARIANT* r, BSTR x) { r->vt = VT_BSTR; r->bstrVal = x; }
  static void drop(BSTR& x) { SysFreeString(x); }
};
template <> struct DispOut<IDispatch*> {
  static constexpr bool ok = true;
  static constexpr VARTYPE vt = VT_DISPATCH;
  static void put(VARIANT* r, IDispatch* x) { r->vt = VT_DISPATCH; r->pdispVal = x; }
  static void drop(IDispatch*& x) { if (x) x->Release(); }
};
template <> struct DispOut<IUnknown*> {
  static constexpr bool ok = true;
  static constexpr VARTYPE vt = VT_UNKNOWN;
  static void put(VARIANT* r, IUnknown* x) { r->vt = VT_UNKNOWN; r->punkVal = x; }
  static void drop(IUnknown*& x) { if (x) x->Release(); }
};
template <> struct DispOut<VARIANT> {
  static constexpr bool ok = true;
  static constexpr VARTYPE vt = VT_VARIANT;
  static void put(VARIANT* r, VARIANT x) { *r = x; }
  static void drop(VARIANT& x) { VariantClear(&x); }
};

template <class T> struct DispIsResult { static constexpr bool value = false; };
template <class T> struct DispIsResult<T*> { static constexpr bool value = DispOut<T>::ok; };

template <class F> struct DispSig;
template <class C, class... A> struct DispSig<HRESULT (C::*)(A...)> {
  static constexpr size_t n = sizeof...(A);
  using Args = std::tuple<A...>;
  static constexpr bool has_result = [] {
    if constexpr (n == 0) return false;
    else return DispIsResult<std::tuple_element_t<n - 1, Args>>::value;
  }();
  static constexpr size_t in = n - (has_result ? 1 : 0);
  template <size_t... I>
  static constexpr auto InTypes(std::index_sequence<I...>) {
    return std::array<VARTYPE, sizeof...(I) + 1>{DispIn<std::tuple_element_t<I, Args>>::vt..., 0};
  }
  static constexpr auto arg_types = InTypes(std::make_index_sequence<in>{});
  static constexpr VARTYPE result_type = [] {
    if constexpr (has_result)
      return DispOut<std::remove_pointer_t<std::tuple_element_t<n - 1, Args>>>::vt;
    else return VARTYPE(VT_EMPTY);
  }();
};

template <class Self, auto M, size_t... I>
HRESULT DispCallImpl(void* self, VARIANT* args, VARIANT* result, std::index_sequence<I...>) {
  using Sig = DispSig<decltype(M)>;
  using Args = typename Sig::Args;
  Self* obj = static_cast<Self*>(self);
  if constexpr (Sig::has_result) {
    using R = std::remove_pointer_t<std::tuple_element_t<Sig::n - 1, Args>>;
    R out{};
    HRESULT hr = (obj->*M)(DispIn<std::tuple_element_t<I, Args>>::get(args[I])..., &out);
    if (SUCCEEDED(hr) && result) DispOut<R>::put(result, out);
    else DispOut<R>::drop(out);
    return hr;
  } else {
    (void)args;
    return (obj->*M)(DispIn<std::tuple_element_t<I, Args>>::get(args[I])...);
  }
}

template <class Self, auto M>
HRESULT DispCall(void* self, VARIANT* args, VARIANT* result) {
  return DispCallImpl<Self, M>(self, args, result, std::make_index_sequence<DispSig<decltype(M)>::in>{});
}

// `result_vt` overrides the result type deduced from the signature (VARIANT_BOOL is a short:
// say VT_BOOL for it); the value is converted to it after the call.
template <class Self, auto M>
constexpr DispMember DispEntry(const char* name, DISPID id, DispKind kind, VARTYPE result_vt = 0) {
  using Sig = DispSig<decltype(M)>;
  return DispMember{name, id, kind, &DispCall<Self, M>, UINT(Sig::in), Sig::arg_types.data(),
                    result_vt ? result_vt : Sig::result_type};
}
template <class Self, auto M>
constexpr DispMember DispGet(const char* name, DISPID id, VARTYPE result_vt = 0) {
  return DispEntry<Self, M>(name, id, DispKind::PropGet, result_vt);
}
template <class Self, auto M>
constexpr DispMember DispPut(const char* name, DISPID id) {
  return DispEntry<Self, M>(name, id, DispKind::PropPut);
}
template <class Self, auto M>
constexpr DispMember DispMethod(const char* name, DISPID id, VARTYPE result_vt = 0) {
  return DispEntry<Self, M>(name, id, DispKind::Method, result_vt);
}

// The four IDispatch methods of `Iface` over Derived::DispatchTable(). No ITypeInfo is
// offered (GetTypeInfoCount answers 0).
template <class Derived, class Iface>
class DispatchImpl : public Iface {
 public:
  STDMETHOD(GetTypeInfoCount)(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    return DispGetIDsOfNames(Derived::DispatchTable(), names, count, ids);
  }
  STDMETHOD(Invoke)(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                    EXCEPINFO* excep, UINT* arg_err) override {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    return DispInvoke(Derived::DispatchTable(), static_cast<Derived*>(this), id, flags, params,
                      result, excep, arg_err);
  }
};

}  // namespace plat
