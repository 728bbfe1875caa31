// GUID texts in the registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#include <cstdio>
#include <cstring>
#include <string>

#include "objbase.h"
#include "winreg.h"

namespace {

// Value of one hex digit in either case, or -1 for any other character.
int Hex(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool ParseGuid(LPCOLESTR s, GUID* out) {
  // Only the exact 38-character braced form is accepted; text without braces or with spaces fails.
  if (!s || std::char_traits<char16_t>::length(s) != 38 || s[0] != u'{' || s[37] != u'}') return false;
  // One brace plus 8 digits puts the first dash at 9, and each later group of 4 digits plus its
  // dash adds 5.
  static const int dash[] = {9, 14, 19, 24};
  for (int d : dash)
    if (s[d] != u'-') return false;
  // Reads `digits` hex digits starting at pos, most significant first; fields already stored in
  // out stay written when a later read fails.
  auto read = [&](int pos, int digits, uint64_t& v) {
    v = 0;
    for (int i = 0; i < digits; ++i) {
      int h = Hex(s[pos + i]);
      if (h < 0) return false;
      v = v * 16 + uint64_t(h);
    }
    return true;
  };
  uint64_t v;
  if (!read(1, 8, v)) return false;
  out->Data1 = DWORD(v);
  if (!read(10, 4, v)) return false;
  out->Data2 = WORD(v);
  if (!read(15, 4, v)) return false;
  out->Data3 = WORD(v);
  // Data4 is two bytes before the last dash (20, 22) and six after it (25 to 35), two digits each.
  static const int pos[] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!read(pos[i], 2, v)) return false;
    out->Data4[i] = BYTE(v);
  }
  return true;
}

std::string Text(REFGUID g) {
  char buf[40];
  // Upper-case hex; the 38 characters plus terminator fit buf[40].
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                unsigned(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

HRESULT Dup(REFGUID g, LPOLESTR* out) {
  if (!out) return E_INVALIDARG;
  *out = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(OLECHAR)));
  if (!*out) return E_OUTOFMEMORY;
  StringFromGUID2(g, *out, 39);
  return S_OK;
}

}  // namespace

int StringFromGUID2(REFGUID guid, LPOLESTR out, int max) {
  if (!out || max < 39) return 0;
  std::string t = Text(guid);
  // Text holds only ASCII, so widening each char keeps its value.
  for (int i = 0; i < 38; ++i) out[i] = char16_t(t[size_t(i)]);
  out[38] = 0;
  // The count includes the terminator; 0 means the buffer held fewer than 39 characters.
  return 39;
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* out) { return Dup(clsid, out); }
HRESULT StringFromIID(REFIID iid, LPOLESTR* out) { return Dup(iid, out); }

HRESULT IIDFromString(LPCOLESTR text, LPIID out) {
  if (!out) return E_INVALIDARG;
  // Null text gives the null GUID with S_OK rather than an error.
  if (!text) {
    *out = IID_NULL;
    return S_OK;
  }
  return ParseGuid(text, out) ? S_OK : E_INVALIDARG;
}

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID out) {
  if (!out) return E_INVALIDARG;
  if (!text) {
    *out = CLSID_NULL;
    return S_OK;
  }
  // Text opening with a brace must be a GUID; anything else is looked up as a ProgID.
  if (text[0] == u'{') return ParseGuid(text, out) ? S_OK : CO_E_CLASSSTRING;
  return CLSIDFromProgID(text, out);
}

HRESULT CLSIDFromProgID(LPCOLESTR progid, LPCLSID out) {
  if (!progid || !out) return E_INVALIDARG;
  std::u16string path(progid);
  // The default value of HKCR\<progid>\CLSID holds the class's GUID text.
  path += u"\\CLSID";
  HKEY key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return CO_E_CLASSSTRING;
  WCHAR buf[64] = {};
  // One WCHAR is held back, so buf stays terminated even when the stored value has no terminator.
  DWORD size = sizeof buf - sizeof(WCHAR);
  DWORD type = 0;
  LSTATUS st = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(buf), &size);
  RegCloseKey(key);
  if (st != ERROR_SUCCESS || type != REG_SZ) return REGDB_E_CLASSNOTREG;
  return ParseGuid(buf, out) ? S_OK : REGDB_E_CLASSNOTREG;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  std::string path = "CLSID\\" + Text(clsid) + "\\ProgID";
  HKEY key;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return REGDB_E_CLASSNOTREG;
  DWORD size = 0;
  // The first query, with no buffer, returns the byte size; one zeroed OLECHAR more keeps the
  // result terminated whether or not the stored value is.
  LSTATUS st = RegQueryValueExW(key, nullptr, nullptr, nullptr, nullptr, &size);
  if (st == ERROR_SUCCESS) {
    *out = static_cast<LPOLESTR>(CoTaskMemAlloc(size + sizeof(OLECHAR)));
    if (!*out) {
      RegCloseKey(key);
      return E_OUTOFMEMORY;
    }
    std::memset(*out, 0, size + sizeof(OLECHAR));
    st = RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<LPBYTE>(*out), &size);
  }
  RegCloseKey(key);
  if (st != ERROR_SUCCESS) {
    // Any failure leaves *out null; a buffer allocated for the second query is freed.
    CoTaskMemFree(*out);
    *out = nullptr;
    return REGDB_E_CLASSNOTREG;
  }
  return S_OK;
}
