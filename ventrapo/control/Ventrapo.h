// The library's module object: counts live objects and factory locks, carries the application
// identifier and the replacements every registry script gets.
#pragma once

#include <string>

#include "Ventrapo_i.h"

class CVentrapoModule {
 public:
  plat::ComModule m_Module;

  static const GUID& InitLibId() { return LIBID_VentrapoLib; }
  // The APPID as a braced GUID text.
  static const char* GetAppId();
  // "MODULE" (the library's full path) and "APPID".
  HRESULT AddCommonRGSReplacements(plat::Registrar* registrar);
  // Runs registry script `id` for registration or unregistration with the module's
  // replacements and `extra` ("NAME", "value" pairs, null-terminated list).
  HRESULT UpdateRegistryFromResource(int id, BOOL bRegister, const char* const* extra);

  LONG Lock() { return m_Module.Lock(); }
  LONG Unlock() { return m_Module.Unlock(); }
  LONG GetLockCount() { return m_Module.LockCount(); }
};

extern CVentrapoModule _AtlModule;
