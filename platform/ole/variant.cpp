// VARIANT ownership and conversion. Conversions go through one of four plain forms (integer,
// real, boolean, text) and are checked against the target's range, as automation does it.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "comobj.h"
#include "oleauto.h"

// Zeroes the whole variant, union included, so no stale pointer survives. A null argument is
// ignored.
void VariantInit(VARIANTARG* v) {
  if (!v) return;
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

// Releases only what the variant owns: a SafeArray, a BSTR or an interface reference. A VT_BYREF
// variant owns nothing, so it is only reset. If destroying the array fails, the variant is left
// unchanged and the error is returned.
HRESULT VariantClear(VARIANTARG* v) {
  if (!v) return E_INVALIDARG;
  if (!(v->vt & VT_BYREF)) {
    if (v->vt & VT_ARRAY) {
      if (v->parray) {
        HRESULT hr = SafeArrayDestroy(v->parray);
        if (FAILED(hr)) return hr;
      }
    } else {
      switch (v->vt) {
        case VT_BSTR: SysFreeString(v->bstrVal); break;
        case VT_DISPATCH: if (v->pdispVal) v->pdispVal->Release(); break;
        case VT_UNKNOWN: if (v->punkVal) v->punkVal->Release(); break;
        default: break;
      }
    }
  }
  VariantInit(v);
  return S_OK;
}

// Builds the duplicate in tmp before touching dst, so a failed allocation leaves dst as it was. A
// BSTR is copied by byte length, which keeps embedded nulls and odd byte counts. Interfaces gain a
// reference, and by-reference variants copy only their pointer.
HRESULT VariantCopy(VARIANTARG* dst, const VARIANTARG* src) {
  if (!dst || !src) return E_INVALIDARG;
  // Copying onto itself would otherwise clear src before reading it.
  if (dst == src) return S_OK;
  VARIANT tmp = *src;
  if (!(src->vt & VT_BYREF)) {
    if (src->vt & VT_ARRAY) {
      tmp.parray = nullptr;
      if (src->parray) {
        HRESULT hr = SafeArrayCopy(src->parray, &tmp.parray);
        if (FAILED(hr)) return hr;
      }
    } else if (src->vt == VT_BSTR) {
      tmp.bstrVal = src->bstrVal ? SysAllocStringByteLen(reinterpret_cast<LPCSTR>(src->bstrVal),
                                                         SysStringByteLen(src->bstrVal))
                                 : nullptr;
      if (src->bstrVal && !tmp.bstrVal) return E_OUTOFMEMORY;
    } else if (src->vt == VT_DISPATCH || src->vt == VT_UNKNOWN) {
      if (src->punkVal) src->punkVal->AddRef();
    }
  }
  // dst is cleared only after tmp is complete. If clearing fails, tmp's new resources are released
  // so nothing leaks.
  HRESULT hr = VariantClear(dst);
  if (FAILED(hr)) {
    VariantClear(&tmp);
    return hr;
  }
  *dst = tmp;
  return S_OK;
}

// Removes one level of VT_BYREF and then duplicates the target through VariantCopy, so the result
// owns its own BSTR, array copy or interface reference.
HRESULT VariantCopyInd(VARIANT* dst, const VARIANTARG* src) {
  if (!dst || !src) return E_INVALIDARG;
  if (!(src->vt & VT_BYREF)) return VariantCopy(dst, src);
  VARIANT val;
  VariantInit(&val);
  VARTYPE vt = VARTYPE(src->vt & ~VT_BYREF);
  // A by-reference VARIANT recurses into the pointed-to variant, which may itself be by-reference.
  if (vt == VT_VARIANT) return VariantCopyInd(dst, src->pvarVal);
  val.vt = vt;
  if (vt & VT_ARRAY) {
    val.parray = *src->pparray;
  } else {
    switch (vt) {
      // Types are read through the pointer of their width: VT_BOOL through piVal (2 bytes), VT_CY
      // through pllVal (8 bytes).
      case VT_I1: case VT_UI1: val.bVal = *src->pbVal; break;
      case VT_I2: case VT_UI2: case VT_BOOL: val.iVal = *src->piVal; break;
      case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_ERROR: val.lVal = *src->plVal; break;
      case VT_I8: case VT_UI8: case VT_CY: val.llVal = *src->pllVal; break;
      case VT_R4: val.fltVal = *src->pfltVal; break;
      case VT_R8: case VT_DATE: val.dblVal = *src->pdblVal; break;
      case VT_BSTR: val.bstrVal = *src->pbstrVal; break;
      case VT_DISPATCH: case VT_UNKNOWN: val.punkVal = *src->ppunkVal; break;
      // vt is set again after the copy, because in the VARIANT layout the DECIMAL overlaps the vt
      // field.
      case VT_DECIMAL: val.decVal = *src->pdecVal; val.vt = VT_DECIMAL; break;
      default: return DISP_E_BADVARTYPE;
    }
  }
  return VariantCopy(dst, &val);  // duplicates what the reference points at
}

namespace {

// Every source type is reduced to one of these forms, so conversion needs one path per target
// rather than one per pair of types.
enum class Form { Int, UInt, Real, Bool, Text, Empty };

// Only the member that matches form carries meaning. The others keep their zero defaults.
struct Plain {
  Form form = Form::Empty;
  LONGLONG i = 0;
  ULONGLONG u = 0;
  double r = 0;
  bool b = false;
  std::u16string text;
};

// Any non-ASCII unit becomes '?', so such text never parses as a number or a date.
std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? char(c) : '?';
  return out;
}

// Text that is all whitespace trims to an empty string.
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// ASCII comparison that ignores case, and the lengths must match, so " true" does not equal "true"
// unless trimmed first.
bool IEquals(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The whole trimmed text must be consumed by strtod, so "12abc" is a type mismatch. strtod's hex,
// nan and inf spellings are rejected by looking for x or n anywhere in the text. ERANGE, which is
// set both for "1e999" and for underflow such as "1e-400", becomes DISP_E_OVERFLOW.
HRESULT ParseNumber(const std::u16string& text, double& out) {
  std::string s = Trim(Narrow(text));
  if (s.empty()) return DISP_E_TYPEMISMATCH;
  const char* begin = s.c_str();
  char* end = nullptr;
  errno = 0;
  out = std::strtod(begin, &end);
  if (end == begin || *end != '\0') return DISP_E_TYPEMISMATCH;
  if (std::isnan(out) || std::isinf(out) || s.find_first_of("xXnN") != std::string::npos)
    return DISP_E_TYPEMISMATCH;  // no hex, nan or inf texts
  if (errno == ERANGE) return DISP_E_OVERFLOW;
  return S_OK;
}

// "yyyy/mm/dd", "yyyy-mm-dd", optionally followed by " hh:mm[:ss]", or a time alone.
bool ParseDate(const std::u16string& text, double& out) {
  std::string s = Trim(Narrow(text));
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  char sep1 = 0, sep2 = 0;
  int n = 0;
  SYSTEMTIME st{};
  // Both separators must be the same '/' or '-'; mixing them falls through to the time-only form
  // and fails there.
  if (std::sscanf(s.c_str(), "%d%c%d%c%d%n", &y, &sep1, &mo, &sep2, &d, &n) == 5 &&
      (sep1 == '/' || sep1 == '-') && sep2 == sep1) {
    std::string rest = Trim(s.substr(size_t(n)));
    if (!rest.empty()) {
      int m = 0;
      // %n records the position after the minutes, and again after the seconds when they are
      // present. Requiring that position to equal the length rejects trailing text, so "10:05" and
      // "10:05:07" pass and "10:05:" fails.
      int got = std::sscanf(rest.c_str(), "%d:%d%n:%d%n", &h, &mi, &m, &se, &m);
      if (got < 2 || size_t(m) != rest.size()) return false;
    }
  } else {
    int m = 0;
    int got = std::sscanf(s.c_str(), "%d:%d%n:%d%n", &h, &mi, &m, &se, &m);
    if (got < 2 || size_t(m) != s.size()) return false;
    // A time alone falls on day zero of the variant time scale, so "12:00" gives 0.5.
    y = 1899, mo = 12, d = 30;
  }
  st.wYear = WORD(y), st.wMonth = WORD(mo), st.wDay = WORD(d);
  st.wHour = WORD(h), st.wMinute = WORD(mi), st.wSecond = WORD(se);
  return SystemTimeToVariantTime(&st, &out) != 0;
}

// Each byte becomes one UTF-16 unit. The inputs here come from to_string and snprintf and are
// ASCII.
std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Uses up to 15 significant digits: 0.1 gives "0.1" and 1e20 gives "1E+20".
std::string RealText(double r) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", r);
  return buf;
}

// Day zero with a time prints the time alone, so 0.5 gives "12:00:00". A whole day prints the date
// only. A value the system time conversion rejects prints as a plain number.
std::string DateText(double date) {
  SYSTEMTIME st;
  if (!VariantTimeToSystemTime(date, &st)) return RealText(date);
  char buf[64];
  bool has_time = st.wHour || st.wMinute || st.wSecond;
  if (std::trunc(date) == 0 && has_time)
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d", st.wHour, st.wMinute, st.wSecond);
  else if (has_time)
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %d:%02d:%02d", st.wYear, st.wMonth, st.wDay,
                  st.wHour, st.wMinute, st.wSecond);
  else
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", st.wYear, st.wMonth, st.wDay);
  return buf;
}

// VT_DATE becomes a real count of days. Currency is scaled down from its 10000ths, so an int64 of
// 15000 gives 1.5. VT_ERROR is treated as a signed integer. Null, objects, arrays and decimals are
// type mismatches here.
HRESULT ToPlain(const VARIANT& v, Plain& p) {
  switch (v.vt) {
    case VT_EMPTY: p.form = Form::Empty; return S_OK;
    case VT_I1: p.form = Form::Int; p.i = v.cVal; return S_OK;
    case VT_I2: p.form = Form::Int; p.i = v.iVal; return S_OK;
    case VT_I4: case VT_INT: case VT_ERROR: p.form = Form::Int; p.i = v.lVal; return S_OK;
    case VT_I8: p.form = Form::Int; p.i = v.llVal; return S_OK;
    case VT_UI1: p.form = Form::UInt; p.u = v.bVal; return S_OK;
    case VT_UI2: p.form = Form::UInt; p.u = v.uiVal; return S_OK;
    case VT_UI4: case VT_UINT: p.form = Form::UInt; p.u = v.ulVal; return S_OK;
    case VT_UI8: p.form = Form::UInt; p.u = v.ullVal; return S_OK;
    case VT_R4: p.form = Form::Real; p.r = v.fltVal; return S_OK;
    case VT_R8: case VT_DATE: p.form = Form::Real; p.r = v.dblVal; return S_OK;
    case VT_CY: p.form = Form::Real; p.r = double(v.cyVal.int64) / 10000.0; return S_OK;
    case VT_BOOL: p.form = Form::Bool; p.b = v.boolVal != 0; return S_OK;
    case VT_BSTR:
      p.form = Form::Text;
      p.text = v.bstrVal ? std::u16string(v.bstrVal, SysStringLen(v.bstrVal)) : std::u16string();
      return S_OK;
    default: return DISP_E_TYPEMISMATCH;
  }
}

// The value is checked against lo and hi before any narrowing cast, so 300 into VT_UI1 gives
// DISP_E_OVERFLOW rather than wrapping. Boolean true is -1, so true into any unsigned type
// overflows. Text such as " 42 " parses to 42.
HRESULT ToInteger(const Plain& p, LONGLONG lo, ULONGLONG hi, bool is_unsigned, VARIANT& out,
                  VARTYPE vt) {
  long double value;
  switch (p.form) {
    case Form::Empty: value = 0; break;
    case Form::Int: value = p.i; break;
    case Form::UInt: value = p.u; break;
    case Form::Bool: value = p.b ? -1 : 0; break;
    case Form::Real: value = std::nearbyint(p.r); break;  // halves to even, as automation rounds
    case Form::Text: {
      double r;
      HRESULT hr = ParseNumber(p.text, r);
      if (FAILED(hr)) return hr;
      value = std::nearbyint(r);
      break;
    }
    default: return DISP_E_TYPEMISMATCH;
  }
  if (value < (long double)lo || value > (long double)hi) return DISP_E_OVERFLOW;
  out.vt = vt;
  if (is_unsigned) {
    ULONGLONG u = ULONGLONG(value);
    switch (vt) {
      case VT_UI1: out.bVal = BYTE(u); break;
      case VT_UI2: out.uiVal = USHORT(u); break;
      case VT_UI4: case VT_UINT: out.ulVal = ULONG(u); break;
      default: out.ullVal = u; break;
    }
  } else {
    LONGLONG i = LONGLONG(value);
    switch (vt) {
      case VT_I1: out.cVal = CHAR(i); break;
      case VT_I2: out.iVal = SHORT(i); break;
      case VT_I4: case VT_INT: case VT_ERROR: out.lVal = LONG(i); break;
      default: out.llVal = i; break;
    }
  }
  return S_OK;
}

// With date set, text is first tried as a date or time ("12:30" gives about 0.521 of a day) and
// only then as a number.
HRESULT ToReal(const Plain& p, bool date, double& out) {
  switch (p.form) {
    case Form::Empty: out = 0; return S_OK;
    case Form::Int: out = double(p.i); return S_OK;
    case Form::UInt: out = double(p.u); return S_OK;
    case Form::Bool: out = p.b ? -1 : 0; return S_OK;
    case Form::Real: out = p.r; return S_OK;
    case Form::Text:
      if (date && ParseDate(p.text, out)) return S_OK;
      return ParseNumber(p.text, out);
  }
  return DISP_E_TYPEMISMATCH;
}

// A VT_NULL source converts only to VT_NULL. Any other source becomes empty for VT_EMPTY and null
// for VT_NULL. out starts empty, so every failure leaves it empty.
HRESULT Convert(const VARIANT& src, USHORT flags, VARTYPE vt, VARIANT& out) {
  VariantInit(&out);
  if (src.vt == VT_NULL) {
    if (vt == VT_NULL) {
      out.vt = VT_NULL;
      return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
  }
  if (vt == VT_EMPTY) return S_OK;
  if (vt == VT_NULL) {
    out.vt = VT_NULL;
    return S_OK;
  }
  Plain p;
  HRESULT hr = ToPlain(src, p);
  if (FAILED(hr)) return hr;
  switch (vt) {
    case VT_I1: return ToInteger(p, -128, 127, false, out, vt);
    case VT_I2: return ToInteger(p, -32768, 32767, false, out, vt);
    case VT_I4: case VT_INT: return ToInteger(p, INT32_MIN, INT32_MAX, false, out, vt);
    case VT_I8: return ToInteger(p, INT64_MIN, INT64_MAX, false, out, vt);
    case VT_UI1: return ToInteger(p, 0, 255, true, out, vt);
    case VT_UI2: return ToInteger(p, 0, 65535, true, out, vt);
    case VT_UI4: case VT_UINT: return ToInteger(p, 0, UINT32_MAX, true, out, vt);
    case VT_UI8: return ToInteger(p, 0, UINT64_MAX, true, out, vt);
    case VT_R4: case VT_R8: case VT_DATE: case VT_CY: {
      double r;
      hr = ToReal(p, vt == VT_DATE, r);
      if (FAILED(hr)) return hr;
      if (vt == VT_R4) {
        // The limit is the largest float. Larger magnitudes would become infinity.
        if (std::fabs(r) > 3.402823466e38) return DISP_E_OVERFLOW;
        out.fltVal = float(r);
      } else if (vt == VT_CY) {
        if (std::fabs(r) > 922337203685477.0) return DISP_E_OVERFLOW;
        // r is scaled to 10000ths and rounded: 1.23456 becomes 12346. The limit above keeps the
        // product within int64.
        out.cyVal.int64 = std::llround(r * 10000.0);
      } else if (vt == VT_DATE) {
        // The test is written negated so that NaN, for which both comparisons are false, also
        // overflows.
        if (!(r > -657435.0 && r < 2958466.0)) return DISP_E_OVERFLOW;
        out.date = r;
      } else {
        out.dblVal = r;
      }
      out.vt = vt;
      return S_OK;
    }
    case VT_BOOL: {
      bool b = false;
      // Text is accepted as "true" or "false" in any case, or else as a number where nonzero means
      // true. Empty takes the last branch with r at 0 and gives false.
      if (p.form == Form::Text) {
        std::string s = Trim(Narrow(p.text));
        if (IEquals(s, "true")) b = true;
        else if (IEquals(s, "false")) b = false;
        else {
          double r;
          hr = ParseNumber(p.text, r);
          if (FAILED(hr)) return hr;
          b = r != 0;
        }
      } else {
        b = p.form == Form::Bool ? p.b : p.form == Form::Int ? p.i != 0 : p.form == Form::UInt ? p.u != 0 : p.r != 0;
      }
      out.vt = VT_BOOL;
      out.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
    case VT_BSTR: {
      std::u16string text;
      switch (p.form) {
        case Form::Empty: break;
        case Form::Int: text = Widen(std::to_string(p.i)); break;
        case Form::UInt: text = Widen(std::to_string(p.u)); break;
        // src here is the dereferenced copy, so a by-reference date also prints as a date.
        case Form::Real: text = Widen(src.vt == VT_DATE ? DateText(p.r) : RealText(p.r)); break;
        case Form::Bool:
          text = (flags & VARIANT_ALPHABOOL) ? (p.b ? u"True" : u"False") : (p.b ? u"-1" : u"0");
          break;
        case Form::Text: text = p.text; break;
      }
      // An empty form still allocates a zero-length BSTR rather than leaving bstrVal null.
      out.bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
      if (!out.bstrVal) return E_OUTOFMEMORY;
      out.vt = VT_BSTR;
      return S_OK;
    }
    default: return DISP_E_BADVARTYPE;
  }
}

}  // namespace

// src is dereferenced into a private copy before dst is touched, so dst may be src. The LCID is
// not used. dst is replaced only on success.
HRESULT VariantChangeTypeEx(VARIANTARG* dst, const VARIANTARG* src, LCID, USHORT flags, VARTYPE vt) {
  if (!dst || !src) return E_INVALIDARG;
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = VariantCopyInd(&value, src);
  if (FAILED(hr)) return hr;
  VARIANT out;
  if (value.vt == vt) {
    out = value;
    // value is reset after its contents move to out, so the clear below does not free them.
    VariantInit(&value);
  } else if ((vt == VT_DISPATCH || vt == VT_UNKNOWN) &&
             (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN)) {
    VariantInit(&out);
    IUnknown* obj = value.punkVal;
    if (!obj) {
      out.vt = vt;
    } else {
      // Conversion between object types goes through QueryInterface on the held pointer. A null
      // pointer yields a null of the target type.
      hr = obj->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                               reinterpret_cast<void**>(&out.punkVal));
      if (FAILED(hr)) hr = DISP_E_TYPEMISMATCH;
      else out.vt = vt;
    }
  } else {
    hr = Convert(value, flags, vt, out);
  }
  VariantClear(&value);
  if (FAILED(hr)) return hr;
  VariantClear(dst);
  *dst = out;
  return S_OK;
}

// Passes the user default locale, which VariantChangeTypeEx does not use.
HRESULT VariantChangeType(VARIANTARG* dst, const VARIANTARG* src, USHORT flags, VARTYPE vt) {
  return VariantChangeTypeEx(dst, src, LOCALE_USER_DEFAULT, flags, vt);
}
