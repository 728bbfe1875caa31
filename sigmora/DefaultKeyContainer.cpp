/*
 * Opens the user's default container of the base RSA provider, creating it only when opening
 * fails, then fetches its signature key and generates a pair only when the provider reports
 * NTE_NO_KEY. Each failing step throws Exception with its own message and the GetLastError code.
 */
#include "DefaultKeyContainer.h"

#include <cstdio>

#include "Exceptions.h"
#include "wincrypt.h"
#include "windows.h"

namespace {

// Reads GetLastError when called, so callers build the message before any call that could replace
// the error.
std::string WithLastError(const char* format) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, static_cast<int>(GetLastError()));
  return buf;
}

}  // namespace

void EnsureDefaultKeyContainer() {
  HCRYPTPROV prov = 0;
  if (!CryptAcquireContextA(&prov, nullptr, MS_DEF_PROV_A, PROV_RSA_FULL, 0) &&
      !CryptAcquireContextA(&prov, nullptr, MS_DEF_PROV_A, PROV_RSA_FULL, CRYPT_NEWKEYSET))
    throw Exception(WithLastError("デフォルトキーコンテナ作成失敗[%d]"));
  HCRYPTKEY key = 0;
  if (!CryptGetUserKey(prov, AT_SIGNATURE, &key)) {
    if (GetLastError() != static_cast<DWORD>(NTE_NO_KEY)) {
      // The message is built before CryptReleaseContext, which could otherwise overwrite the last
      // error being reported.
      std::string message = WithLastError("署名キーのハンドルを取得失敗[%d]");
      CryptReleaseContext(prov, 0);
      throw Exception(message);
    }
    if (!CryptGenKey(prov, AT_SIGNATURE, 0, &key)) {
      std::string message = WithLastError("署名キーのペアの作成失敗[%d]");
      CryptReleaseContext(prov, 0);
      throw Exception(message);
    }
  }
  CryptDestroyKey(key);
  CryptReleaseContext(prov, 0);
}
