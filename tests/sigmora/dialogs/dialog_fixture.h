// A fresh layer root with a chosen set of installed providers, and a scripted person.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "forms.h"
#include "scripteduser.h"
#include "testsupport.h"
#include "userhook.h"
#include "winreg.h"

namespace sigtest {

// Creates the provider's key under the crypto defaults path of HKEY_LOCAL_MACHINE in the layer's
// registry and gives it a DWORD Type of 1. ASSERT_EQ in a void helper returns from the helper
// only, so a failed create skips the value but the test goes on.
inline void InstallProvider(const std::string& name) {
  HKEY key = nullptr;
  std::string path = "SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider\\" + name;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  DWORD type = 1;
  RegSetValueExA(key, "Type", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&type), sizeof type);
  RegCloseKey(key);
}

using vstest::ScriptedUser;

// Each test gets a new temporary directory as VS_PLAT_ROOT for its lifetime. env_ is declared
// after root_, so root_ exists before root_.path() is read; swapping the two would read an unbuilt
// member.
class DialogTest : public ::testing::Test {
 protected:
  vstest::TempDir root_;
  vstest::ScopedEnv env_{"VS_PLAT_ROOT", root_.path()};
};

// Provider lines as the signing layer builds them (UTF-8 here; the dialog takes ANSI).
inline std::string Lines(const std::vector<std::pair<std::string, std::string>>& lines) {
  // Each pair becomes "provider=display" ending in CRLF; the whole text is converted to ANSI once,
  // at the end.
  std::string text;
  for (const auto& [provider, display] : lines) text += provider + "=" + display + "\r\n";
  return vcl::Utf8ToAnsi(text);
}

// A function-local static, built on first use and shared by every test that calls it.
inline const std::vector<std::pair<std::string, std::string>>& FourCards() {
  static const std::vector<std::pair<std::string, std::string>> k = {
      {"Microsoft Base Smart Card Crypto Provider", "日税連　税理士用電子証明書（第四世代）"},
      {"JPKI Crypto Service Provider for Sign", "公的個人認証サービス（マイナンバーカード）"},
      {"TOSHIBA TARGUSYS CSP v2.0", "TDB電子認証局TypeA"},
      {"NEC Secure Ware AES Cryptographic Provider", "NDN　法人認証カード・AOSignサービス"},
  };
  return k;
}

}  // namespace sigtest
