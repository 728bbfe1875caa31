// Type library "VentrapoLib" 1.0 as static tables: identifiers, the four types and the members
// of the dual interface in their table order.
#include "Ventrapo_i.h"

// Must equal the TypeLib value in script 103 of registry.cpp.
const GUID LIBID_VentrapoLib = {0xE6EC4C2D, 0xED53, 0x4E5D, {0x81, 0xD7, 0x3B, 0xA5, 0x31, 0x11, 0x19, 0xCF}};
const GUID APPID_Ventrapo = {0xC6B6C982, 0x233F, 0x4016, {0x98, 0x76, 0x39, 0x84, 0x8D, 0xBD, 0x46, 0xA7}};
// Must equal the class identifier written out three times in script 103.
const CLSID CLSID_pelboprn = {0xC6459035, 0x80C1, 0x4EE7, {0x8C, 0x2E, 0xCC, 0xED, 0x61, 0xFB, 0xF0, 0x75}};
const IID IID_Ipelboprn = {0x51A7386C, 0xE5CE, 0x4D29, {0x8C, 0xEB, 0xBE, 0x53, 0xBA, 0x68, 0xA0, 0xFE}};
const IID DIID__IpelboprnEvents = {0x8924AD81, 0xE1C2, 0x479E, {0x9A, 0x97, 0x08, 0x89, 0x09, 0xCE, 0x5F, 0xB5}};

// Stock entries carry no help string and keep their own argument names.
#define STOCK_PUT(name, id, vt, arg) {name, id, VTP_PROPPUT, vt, arg, NULL}
#define STOCK_GET(name, id, vt, arg) {name, id, VTP_PROPGET, vt, arg, NULL}
// Expands one custom property into two entries, get then put, that share one dispatch id. The name
// must be a string literal, because the help string is made by joining literals.
#define PROP(name, id, vt)                                        \
  {name, id, VTP_PROPGET, vt, "pVal", "プロパティ " name},       \
  {name, id, VTP_PROPPUT, vt, "newVal", "プロパティ " name}

// The entries follow the method order of Ipelboprn. Stock properties put before get, and HWND has
// only a get. Custom properties put get before put. That gives 11 + 24 × 2 = 59 entries, so adding
// or reordering a property means changing both lists.
static const VtpMemberInfo s_IpelboprnMembers[] = {
    STOCK_PUT("DrawMode", -507, VT_I4, "mode"),
    STOCK_GET("DrawMode", -507, VT_I4, "pmode"),
    STOCK_PUT("DrawStyle", -508, VT_I4, "style"),
    STOCK_GET("DrawStyle", -508, VT_I4, "pstyle"),
    STOCK_PUT("Enabled", -514, VT_BOOL, "vbool"),
    STOCK_GET("Enabled", -514, VT_BOOL, "pbool"),
    STOCK_GET("HWND", -515, VT_I4, "pHWND"),
    STOCK_PUT("Text", -517, VT_BSTR, "strText"),
    STOCK_GET("Text", -517, VT_BSTR, "pstrText"),
    STOCK_PUT("Caption", -518, VT_BSTR, "strCaption"),
    STOCK_GET("Caption", -518, VT_BSTR, "pstrCaption"),
    PROP("GamenMode", 1, VT_I4),
    PROP("DebugLogValue", 2, VT_I4),
    PROP("DebugStatusString", 3, VT_BSTR),
    PROP("UserID", 4, VT_BSTR),
    PROP("RequestVersion", 5, VT_BSTR),
    PROP("ComServer", 6, VT_BSTR),
    PROP("ComServer_HttpOrHttps", 7, VT_I4),
    PROP("ComServer_Port", 8, VT_I4),
    PROP("SocietyNCD", 9, VT_BSTR),
    PROP("KaishaNCD", 10, VT_BSTR),
    PROP("SoshikiKbn", 11, VT_BSTR),
    PROP("JobID", 12, VT_BSTR),
    PROP("ExecDone", 13, VT_I4),
    PROP("Command", 14, VT_BSTR),
    PROP("DLID", 15, VT_BSTR),
    PROP("DebugLogMode", 16, VT_I4),
    PROP("WorkFolder", 17, VT_BSTR),
    PROP("Error_RetryCount", 18, VT_I4),
    PROP("Error_RetryWaitTime", 19, VT_I4),
    PROP("ConnectTimeOut", 20, VT_I4),
    PROP("MultiplexExec", 21, VT_I4),
    PROP("SessionID", 22, VT_BSTR),
    PROP("PollingRetryCount", 23, VT_I4),
    PROP("PollingRetryWaitTime", 24, VT_I4),
};

// There are four types. The event interface and the class carry no members, and the class's flags
// let it be created and mark it as a control. Only Ipelboprn points at the member table, with the
// count taken from the array size.
const VtpTypeInfo g_VentrapoTypes[] = {
    {"_IpelboprnEvents", &DIID__IpelboprnEvents, VTP_TYPEFLAG_FDISPATCHABLE,
     "_IpelboprnEvents インターフェイス", NULL, 0},
    {"pelboprn", &CLSID_pelboprn, VTP_TYPEFLAG_FCANCREATE | VTP_TYPEFLAG_FCONTROL, "pelboprn Class", NULL, 0},
    {"Ipelboprn", &IID_Ipelboprn,
     VTP_TYPEFLAG_FDUAL | VTP_TYPEFLAG_FNONEXTENSIBLE | VTP_TYPEFLAG_FOLEAUTOMATION | VTP_TYPEFLAG_FDISPATCHABLE,
     "Ipelboprn インターフェイス", s_IpelboprnMembers,
     (int)(sizeof(s_IpelboprnMembers) / sizeof(s_IpelboprnMembers[0]))},
    {"LONG_PTR", NULL, 0, NULL, NULL, 0},  // alias of a 32-bit long
};
// The count comes from the array size, so an added type is counted with no other change.
const int g_VentrapoTypeCount = (int)(sizeof(g_VentrapoTypes) / sizeof(g_VentrapoTypes[0]));

// The interface count 2 in g_VentrapoTypeLib below is written out by hand, so it must follow this
// array's length. The 0x409 there is the US English locale.
static const plat::TypeLibInterface s_VentrapoInterfaces[] = {
    {&IID_Ipelboprn, "Ipelboprn"},
    {&DIID__IpelboprnEvents, "_IpelboprnEvents"},
};

// The name is the library's help string in the ANSI code page; registration converts it.
const plat::TypeLibDesc g_VentrapoTypeLib = {
    &LIBID_VentrapoLib, "Ventrapo 1.0 タイプ ライブラリ", 1, 0, 0x409, s_VentrapoInterfaces, 2};
