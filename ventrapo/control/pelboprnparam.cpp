// PARAM tags: read through the host's property bag when the control is loaded.
#include "pelboprn.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

static void ParamCut(char* out, int size, const char* text, int max) {
  memset(out, 0, size);
  PelboprnCutText(out, text, max);
}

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
    ParamCut(buf, 1024, tmp, 1023);
    free(tmp);
  }
  VariantClear(&var);
  return 1;
}

int Cpelboprn::LoadPropertyBag(IPropertyBag* pPropBag, IErrorLog* pErrorLog) {
  int result = 0;
  char buf[1024];
  int rc;

  rc = ReadParam(pPropBag, pErrorLog, u"GamenMode", buf);
  if (rc < 0) result = -1;
  if (rc > 0 && buf[0] != 0) m_GamenMode = ParamToInt(buf);

  rc = ReadParam(pPropBag, pErrorLog, u"Command", buf);
  if (rc < 0) result = -1;
  if (rc > 0) ParamCut(m_Command, sizeof(m_Command), buf, 255);

  rc = ReadParam(pPropBag, pErrorLog, u"RequestVersion", buf);
  if (rc < 0) result = -1;
  if (rc > 0) ParamCut(m_RequestVersion, sizeof(m_RequestVersion), buf, 15);

  rc = ReadParam(pPropBag, pErrorLog, u"ComServer", buf);
  if (rc < 0) result = -1;
  if (rc > 0) CrackComServer(buf);

  rc = ReadParam(pPropBag, pErrorLog, u"UserID", buf);
  if (rc < 0) result = -1;
  if (rc > 0) ParamCut(m_UserID, sizeof(m_UserID), buf, 255);

  rc = ReadParam(pPropBag, pErrorLog, u"SocietyNCD", buf);
  if (rc < 0) result = -1;
  if (rc > 0) ParamCut(m_SocietyNCD, sizeof(m_SocietyNCD), buf, 255);

  rc = ReadParam(pPropBag, pErrorLog, u"KaishaNCD", buf);
  if (rc < 0) result = -1;
  if (rc > 0) ParamCut(m_KaishaNCD, sizeof(m_KaishaNCD), buf, 255);

  rc = ReadParam(pPropBag, pErrorLog, u"SoshikiKbn", buf);
  if (rc < 0) result = -1;
  if (rc > 0) ParamCut(m_SoshikiKbn, sizeof(m_SoshikiKbn), buf, 15);

  rc = ReadParam(pPropBag, pErrorLog, u"JobID", buf);
  if (rc < 0) result = -1;
  if (rc > 0) ParamCut(m_JobID, sizeof(m_JobID), buf, 63);

  rc = ReadParam(pPropBag, pErrorLog, u"SessionID", buf);
  if (rc < 0) result = -1;
  if (rc > 0) ParamCut(m_SessionID, sizeof(m_SessionID), buf, 127);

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
  if (strcasecmp(m_Command, "GetComputerName_init") == 0) m_MultiplexExec = 1;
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
