// The registrar: applies a library's registry scripts (the text form that in-process servers
// carry as resources) for registration and unregistration, and registers type libraries that
// the libraries describe as static tables.
//
// Script syntax, as the servers write it:
//   HKCR
//   {
//     NoRemove CLSID
//     {
//       ForceRemove {GUID} = s 'Name'
//       {
//         InprocServer32 = s '%MODULE%'
//         {
//           val ThreadingModel = s 'Apartment'
//         }
//       }
//     }
//   }
// Roots: HKCR/HKEY_CLASSES_ROOT, HKCU/HKEY_CURRENT_USER, HKLM/HKEY_LOCAL_MACHINE. A key's
// default value and a named value ("val Name") take "= s 'text'", "= d 'number'" or
// "= b 'hex'". "%NAME%" is replaced from the replacement map ("%%" gives "%"); a quote inside a
// quoted text is doubled. NoRemove keeps a key at unregistration (its sub-keys are still
// visited), ForceRemove deletes the key with everything under it before writing it anew, Delete
// removes a key at registration. Unregistration removes every key the script names that has no
// sub-keys left, and the named values it wrote.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "objbase.h"

namespace plat {

class Registrar {
 public:
  // `value` replaces "%key%" in the script; both UTF-8. Keys compare without regard to case.
  void AddReplacement(std::string_view key, std::string_view value);
  void ClearReplacements();
  // Per-user registration: HKCR keys of the script go under HKCU\Software\Classes instead of
  // HKLM\Software\Classes.
  void SetPerUser(bool per_user) { per_user_ = per_user; }
  bool PerUser() const { return per_user_; }

  // E_INVALIDARG (with the line in LastError()) for a script that does not parse, the
  // registry's failure as an HRESULT (HRESULT_FROM_WIN32) for a key that cannot be written.
  // The whole script is parsed before anything is written.
  HRESULT Register(std::string_view script);
  HRESULT Unregister(std::string_view script);
  const std::string& LastError() const { return last_error_; }

 private:
  HRESULT Run(std::string_view script, bool do_register);

  std::map<std::string, std::string> replacements_;  // upper-cased key -> value
  bool per_user_ = false;
  std::string last_error_;
};

// A type library as a library describes it: its registration writes
// HKCR\TypeLib\{LIBID}\<major>.<minor> = name, \0\win32 = path, FLAGS, HELPDIR, and
// HKCR\Interface\{IID} for each dual or dispatch interface (name, TypeLib, ProxyStubClsid32).
struct TypeLibInterface {
  const IID* iid;
  const char* name;
};
struct TypeLibDesc {
  const GUID* libid;
  const char* name;       // e.g. the help string, written as the version key's default value
  WORD major;
  WORD minor;
  LCID lcid;
  const TypeLibInterface* interfaces;
  size_t interface_count;
};
HRESULT RegisterTypeLibDesc(const TypeLibDesc& lib, const std::string& module_path, bool per_user);
HRESULT UnRegisterTypeLibDesc(const TypeLibDesc& lib, bool per_user);

// Per-user registration switch that a library's DllInstall("user") sets for the calls it makes
// next (the layer's counterpart of the framework's per-user mapping). Per thread.
void SetPerUserRegistration(bool per_user);
bool PerUserRegistration();

}  // namespace plat
