/*
 * Maps a provider name to its software token file. It reads the default string value of that
 * provider's key under kTokensKey in HKCU. The value is accepted only as a relative path with no
 * ".." part, and is then joined to the root folder.
 */
#include "token_registry.h"

#include <filesystem>
#include <vector>

#include "ole.h"
#include "platform.h"
#include "winreg.h"

namespace signer_com {

std::optional<std::string> LocateRegisteredToken(const std::string& provider) {
  // A backslash would reach another key than the provider's own.
  if (provider.empty() || provider.find('\\') != std::string::npos) return std::nullopt;
  std::u16string key = std::u16string(kTokensKey) + u"\\" + plat::Utf8ToUtf16(provider);
  HKEY hkey = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, reinterpret_cast<LPCWSTR>(key.c_str()), 0, KEY_READ,
                    &hkey) != ERROR_SUCCESS)
    return std::nullopt;
  DWORD type = 0, size = 0;
  std::optional<std::string> file;
  // The first query asks only for the size. An empty or non-string value is refused.
  if (RegQueryValueExW(hkey, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      type == REG_SZ && size >= sizeof(char16_t)) {
    // One extra zero char, so that a stored value without a terminator still ends. A 10-byte value
    // gives 6 chars.
    std::vector<char16_t> buf(size / sizeof(char16_t) + 1, u'\0');
    if (RegQueryValueExW(hkey, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(buf.data()),
                         &size) == ERROR_SUCCESS)
      file = plat::Utf16ToUtf8(std::u16string(buf.data()));
  }
  RegCloseKey(hkey);
  // A value that is present but empty counts as no token.
  if (!file || file->empty()) return std::nullopt;

  // The token belongs in the root folder: an absolute name or ".." is not followed.
  std::filesystem::path relative(*file);
  if (relative.is_absolute()) return std::nullopt;
  // Each path component is checked, so "a/../../b" is refused.
  for (const auto& part : relative)
    if (part == "..") return std::nullopt;
  return (std::filesystem::path(plat::RootFolder()) / relative).string();
}

}  // namespace signer_com
