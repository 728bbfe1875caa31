// Provider enumeration: the registry key where installers register providers (the signing
// component registers its IC card providers there), plus the layer's built-in provider.
#include "providers.h"

#include <algorithm>
#include <cctype>

#include "wincrypt.h"
#include "windows.h"
#include "winreg.h"

namespace plat::crypt {

// Compares byte by byte, ignoring case. The length check comes first, so std::equal never reads
// past the end of `b`.
bool SameNameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// The layer's own providers, both of type PROV_RSA_FULL.
const std::vector<ProviderInfo>& BuiltinProviders() {
  static const std::vector<ProviderInfo> k = {
      {MS_DEF_PROV_A, PROV_RSA_FULL},
      {MS_ENHANCED_PROV_A, PROV_RSA_FULL},
  };
  return k;
}

bool IsBuiltin(const std::string& name) {
  for (const ProviderInfo& p : BuiltinProviders())
    if (SameNameNoCase(p.name, name)) return true;
  return false;
}

// Starts from the built-in providers and adds each registry subkey whose name matches none of
// them, ignoring case. The list is then sorted by name, ignoring case.
std::vector<ProviderInfo> InstalledProviders() {
  std::vector<ProviderInfo> list = BuiltinProviders();
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider", 0,
                    KEY_READ, &key) == ERROR_SUCCESS) {
    for (DWORD i = 0;; ++i) {
      char name[256];
      // Reset on every pass, since RegEnumKeyExA overwrites it with the length of the name it
      // returned.
      DWORD size = sizeof name;
      if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        break;
      std::string n(name, size);
      DWORD type = 0, type_size = sizeof type, vt = 0;
      HKEY sub = nullptr;
      if (RegOpenKeyExA(key, n.c_str(), 0, KEY_READ, &sub) == ERROR_SUCCESS) {
        // A missing or non-DWORD Type, or a subkey that cannot be opened, leaves the type at 0.
        if (RegQueryValueExA(sub, "Type", nullptr, &vt, reinterpret_cast<BYTE*>(&type),
                             &type_size) != ERROR_SUCCESS || vt != REG_DWORD)
          type = 0;
        RegCloseKey(sub);
      }
      bool known = std::any_of(list.begin(), list.end(),
                               [&](const ProviderInfo& p) { return SameNameNoCase(p.name, n); });
      if (!known) list.push_back({n, type});
    }
    RegCloseKey(key);
  }
  // stable_sort, so names equal apart from case keep their insertion order, with the built-in
  // providers first.
  std::stable_sort(list.begin(), list.end(), [](const ProviderInfo& a, const ProviderInfo& b) {
    return std::lexicographical_compare(
        a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
        [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
  });
  return list;
}

}  // namespace plat::crypt

using plat::crypt::InstalledProviders;
using plat::crypt::ProviderInfo;

BOOL CryptEnumProvidersA(DWORD index, DWORD* reserved, DWORD flags, DWORD* prov_type, LPSTR name,
                         DWORD* name_size) {
  if (reserved || !name_size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (flags != 0) {
    SetLastError(static_cast<DWORD>(NTE_BAD_FLAGS));
    return FALSE;
  }
  // Built again on every call, so `index` counts into the registry as it stands now.
  std::vector<ProviderInfo> list = InstalledProviders();
  if (index >= list.size()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  const ProviderInfo& p = list[index];
  // Includes the terminator: a 10-character name needs 11.
  DWORD needed = static_cast<DWORD>(p.name.size() + 1);
  // Set also for a size query and for a buffer that is too small.
  if (prov_type) *prov_type = p.type;
  // A null buffer is a size query: it reports `needed` and succeeds.
  if (!name) {
    *name_size = needed;
    return TRUE;
  }
  // The buffer is too small: `needed` is reported and ERROR_MORE_DATA is set.
  if (*name_size < needed) {
    *name_size = needed;
    SetLastError(ERROR_MORE_DATA);
    return FALSE;
  }
  std::copy(p.name.begin(), p.name.end(), name);
  name[p.name.size()] = '\0';
  *name_size = needed;
  return TRUE;
}
