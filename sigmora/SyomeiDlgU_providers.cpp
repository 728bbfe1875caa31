// Installed provider names for the selection dialog: through the system's enumeration function,
// or, without one, from the registry key where providers are installed.
#include <cstring>
#include <string>

#include "SyomeiDlgU.h"
#include "windows.h"
#include "winreg.h"

bool EnumCryptProviders(TCryptEnumProviders enumerator, DWORD index, char* buffer, DWORD* size) {
  if (enumerator) {
    DWORD type = 0;  // not needed here
    return enumerator(index, nullptr, 0, &type, buffer, size) != FALSE;
  }
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider", 0,
                    KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  char name[256];
  DWORD name_size = sizeof name;
  LSTATUS st = RegEnumKeyExA(key, index, name, &name_size, nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  if (st != ERROR_SUCCESS) return false;
  if (!buffer) {
    *size = name_size + 1;
    return true;
  }
  // A buffer smaller than the name would be overrun: that is a failure, not a cut name.
  if (*size < name_size + 1) return false;
  std::memcpy(buffer, name, name_size);
  buffer[name_size] = '\0';
  return true;
}
