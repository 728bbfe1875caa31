// PARAM tags: read through the host's property bag when the control is loaded.
#include "pelboprn.h"

#include <stdlib.h>
#include <string.h>

#include "sjistext.h"

// atoi as the Windows run-time does it: leading blanks and a sign, digits up to the first other
// character, 0 without digits, and the int limits when the number is out of range.
static int ParamToInt(const char* text) {
  long long v = strtoll(text, NULL, 10);
  if (v > 2147483647LL) return 2147483647;
  if (v < -2147483647LL - 1) return (int)(-2147483647LL - 1);
  return (int)v;
}

// Reads one PARAM as text in the ANSI code page into `buf` (1024 bytes). 1 when the bag gave
// it, 0 when it is absent, -1 when reading or converting it failed.
static int ReadParam(IPropertyBag* pPropBag, IErrorLog* pErrorLog, const WCHAR* name, char* buf) {
  VARIANT var;
  VariantInit(&var);
  memset(buf, 0, 1024);
  HRESULT hr = pPropBag->Read(name, &var, pErrorLog);
  if (var.vt == VT_EMPTY) {
    VariantClear(&var);
    return 0;
  }
  if (FAILED(hr)) {
    VariantClear(&var);
    return -1;
  }
  // Pages deliver PARAM values as strings; any other type is taken as its text.
  if (var.vt != VT_BSTR && FAILED(VariantChangeType(&var, &var, 0, VT_BSTR))) {
    VariantClear(&var);
    return -1;
  }
  if (var.bstrVal != NULL && var.bstrVal[0] != 0) {
    int n = WideCharToMultiByte(CP_ACP, 0, var.bstrVal, -1, NULL, 0, NULL, NULL);
    char* tmp = n > 0 ? (char*)malloc(n) : NULL;
    if (tmp == NULL) {
      VariantClear(&var);
      return -1;
    }
    WideCharToMultiByte(CP_ACP, 0, var.bstrVal, -1, tmp, n, NULL, NULL);
    SjisCopyBounded(buf, 1024, tmp);
    free(tmp);
  }
  VariantClear(&var);
  return 1;
}

int Cpelboprn::LoadPropertyBag(IPropertyBag* pPropBag, IErrorLog* pErrorLog) {
  // The PARAM tags the control reads, in this order: a text goes into its member cut to the
  // member's width, a number through ParamToInt (an empty one keeps the member), the server
  // address through CrackComServer.
  enum Kind { kText, kNumber, kServer };
  struct Tag {
    const WCHAR* name;
    Kind kind;
    char* (*text)(Cpelboprn*, size_t*);  // kText: the member and its size
  };
#define PARAM_TEXT(member) [](Cpelboprn* c, size_t* size) -> char* { *size = sizeof(c->member); return c->member; }
  static const Tag kTags[] = {
      {u"GamenMode", kNumber, nullptr},
      {u"Command", kText, PARAM_TEXT(m_Command)},
      {u"RequestVersion", kText, PARAM_TEXT(m_RequestVersion)},
      {u"ComServer", kServer, nullptr},
      {u"UserID", kText, PARAM_TEXT(m_UserID)},
      {u"SocietyNCD", kText, PARAM_TEXT(m_SocietyNCD)},
      {u"KaishaNCD", kText, PARAM_TEXT(m_KaishaNCD)},
      {u"SoshikiKbn", kText, PARAM_TEXT(m_SoshikiKbn)},
      {u"JobID", kText, PARAM_TEXT(m_JobID)},
      {u"SessionID", kText, PARAM_TEXT(m_SessionID)},
  };
#undef PARAM_TEXT

  int result = 0;
  char buf[1024];
  for (const Tag& tag : kTags) {
    int rc = ReadParam(pPropBag, pErrorLog, tag.name, buf);
    if (rc < 0) result = -1;
    if (rc <= 0) continue;
    switch (tag.kind) {
      case kNumber:
        if (buf[0] != 0) m_GamenMode = ParamToInt(buf);
        break;
      case kServer:
        CrackComServer(buf);
        break;
      case kText: {
        size_t size = 0;
        char* member = tag.text(this, &size);
        memset(member, 0, size);
        SjisCopyBounded(member, size, buf);
        break;
      }
    }
  }
  return result;
}

HRESULT Cpelboprn::GetClassID(CLSID* pClassID) {
  if (pClassID == NULL) return E_POINTER;
  *pClassID = CLSID_pelboprn;
  return S_OK;
}

HRESULT Cpelboprn::InitNew() { return S_OK; }

HRESULT Cpelboprn::Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog) {
  if (pPropBag == NULL) return E_POINTER;
  LoadPropertyBag(pPropBag, pErrorLog);
  if (_stricmp(m_Command, "GetComputerName_init") == 0) m_MultiplexExec = 1;
  return S_OK;
}

// The persisted property set: the extent, then the stock values.
HRESULT Cpelboprn::Save(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties) {
  if (pPropBag == NULL) return E_POINTER;
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UI4;
  v.ulVal = (ULONG)m_sizeExtent.cx;
  HRESULT hr = pPropBag->Write(u"_cx", &v);
  v.ulVal = (ULONG)m_sizeExtent.cy;
  if (SUCCEEDED(hr)) hr = pPropBag->Write(u"_cy", &v);
  v.vt = VT_BSTR;
  v.bstrVal = m_bstrCaption;
  if (SUCCEEDED(hr)) hr = pPropBag->Write(u"Caption", &v);
  v.vt = VT_I4;
  v.lVal = m_nDrawMode;
  if (SUCCEEDED(hr)) hr = pPropBag->Write(u"DrawMode", &v);
  v.lVal = m_nDrawStyle;
  if (SUCCEEDED(hr)) hr = pPropBag->Write(u"DrawStyle", &v);
  v.vt = VT_BOOL;
  v.boolVal = m_bEnabled ? VARIANT_TRUE : VARIANT_FALSE;
  if (SUCCEEDED(hr)) hr = pPropBag->Write(u"Enabled", &v);
  v.vt = VT_BSTR;
  v.bstrVal = m_bstrText;
  if (SUCCEEDED(hr)) hr = pPropBag->Write(u"Text", &v);
  return hr;
}
