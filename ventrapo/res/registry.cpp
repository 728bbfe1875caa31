// Registry scripts of the library: 101 the application identifier, 103 the control class.
#include "Ventrapo_i.h"
#include "resource.h"

// Script 101 (IDR_VENTRAPO) enters the application identifier under AppID through the %APPID%
// token and ties Ventrapo.DLL to it. NoRemove keeps the shared AppID parent key when the script is
// run to unregister.
static const char s_ScriptVentrapo[] =
    "HKCR\n"
    "{\n"
    "\tNoRemove AppID\n"
    "\t{\n"
    "\t\t'%APPID%' = s 'Ventrapo'\n"
    "\t\t'Ventrapo.DLL'\n"
    "\t\t{\n"
    "\t\t\tval AppID = s '%APPID%'\n"
    "\t\t}\n"
    "\t}\n"
    "}\n";

// Script 103 (IDR_PELBOPRN) writes the class identifier out in full, so it must stay equal to
// CLSID_pelboprn. The TypeLib value must equal LIBID_VentrapoLib. The 102 after %MODULE% in
// ToolboxBitmap32 is IDB_PELBOPRN.
static const char s_ScriptPelboprn[] =
    "HKCR\n"
    "{\n"
    "\tVentrapo.pelboprn.1 = s 'pelboprn Class'\n"
    "\t{\n"
    "\t\tCLSID = s '{C6459035-80C1-4EE7-8C2E-CCED61FBF075}'\n"
    "\t}\n"
    "\tVentrapo.pelboprn = s 'pelboprn Class'\n"
    "\t{\n"
    "\t\tCLSID = s '{C6459035-80C1-4EE7-8C2E-CCED61FBF075}'\n"
    "\t\tCurVer = s 'Ventrapo.pelboprn.1'\n"
    "\t}\n"
    "\tNoRemove CLSID\n"
    "\t{\n"
    "\t\tForceRemove {C6459035-80C1-4EE7-8C2E-CCED61FBF075} = s 'pelboprn Class'\n"
    "\t\t{\n"
    "\t\t\tProgID = s 'Ventrapo.pelboprn.1'\n"
    "\t\t\tVersionIndependentProgID = s 'Ventrapo.pelboprn'\n"
    "\t\t\tForceRemove 'Programmable'\n"
    "\t\t\tInprocServer32 = s '%MODULE%'\n"
    "\t\t\t{\n"
    "\t\t\t\tval ThreadingModel = s 'Apartment'\n"
    "\t\t\t}\n"
    "\t\t\tval AppID = s '%APPID%'\n"
    "\t\t\tForceRemove 'Control'\n"
    "\t\t\tForceRemove 'ToolboxBitmap32' = s '%MODULE%, 102'\n"
    "\t\t\t'MiscStatus' = s '0'\n"
    "\t\t\t{\n"
    "\t\t\t\t'1' = s '%OLEMISC%'\n"
    "\t\t\t}\n"
    "\t\t\t'TypeLib' = s '{E6EC4C2D-ED53-4E5D-81D7-3BA5311119CF}'\n"
    "\t\t\t'Version' = s '1.0'\n"
    "\t\t}\n"
    "\t}\n"
    "}\n";

// Maps a resource id to its script. Ids 102 and 104 name a bitmap and the dialog, so they fall to
// NULL like any other unknown id.
const char* GetRegistryScript(int id) {
  switch (id) {
    case IDR_VENTRAPO: return s_ScriptVentrapo;
    case IDR_PELBOPRN: return s_ScriptPelboprn;
    default: return NULL;
  }
}
