// Provider enumeration and key containers of the crypto facility, each test in its own root.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport.h"
#include "wincrypt.h"
#include "windows.h"
#include "winreg.h"

namespace {

// Each test gets a fresh temporary directory, and VS_PLAT_ROOT points to it. root_ is declared
// before env_, so it exists when env_ reads its path. Registry entries and key files written by
// one test are therefore never seen by another.
class CryptTest : public ::testing::Test {
 protected:
  vstest::TempDir root_;
  vstest::ScopedEnv env_{"VS_PLAT_ROOT", root_.path()};

  // This registers a provider under the Defaults\Provider key with a DWORD Type value of 1, the
  // value of PROV_RSA_FULL. If the key cannot be created, ASSERT_EQ fails the test and returns
  // from this helper before any value is written.
  static void Install(const std::string& name) {
    HKEY key = nullptr;
    std::string path = "SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider\\" + name;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    DWORD type = 1;
    RegSetValueExA(key, "Type", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&type), sizeof type);
    RegCloseKey(key);
  }

  // Each index is read in two calls. The first call passes no buffer and gets the name's size,
  // which counts the terminator; the second call fills the name, and resize drops that terminator.
  // The first index that fails ends the loop, and that failure must be ERROR_NO_MORE_ITEMS.
  static std::vector<std::string> Providers() {
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
      DWORD size = 0, type = 0;
      if (!CryptEnumProvidersA(i, nullptr, 0, &type, nullptr, &size)) {
        EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_ITEMS));
        break;
      }
      std::string name(size, '\0');
      EXPECT_TRUE(CryptEnumProvidersA(i, nullptr, 0, &type, name.data(), &size));
      name.resize(size - 1);
      names.push_back(name);
    }
    return names;
  }
};

}  // namespace

// The expected order ignores case. Registering the built-in name again in lower case adds no
// second entry.
TEST_F(CryptTest, EnumeratesBuiltinAndRegisteredProvidersInNameOrder) {
  Install("Zeta Card CSP");
  Install("alpha card csp");
  Install("microsoft base cryptographic provider v1.0");  // the built-in one, registered again
  EXPECT_EQ(Providers(), (std::vector<std::string>{
                             "alpha card csp", MS_DEF_PROV_A, MS_ENHANCED_PROV_A, "Zeta Card CSP"}));
}

// A 3-byte buffer is too small: the call fails with ERROR_MORE_DATA and sets size to the full name
// plus its terminator. A non-null reserved pointer and nonzero flags are each refused with their
// own error.
TEST_F(CryptTest, EnumerationBufferRules) {
  DWORD size = 3;
  char small[3];
  EXPECT_FALSE(CryptEnumProvidersA(0, nullptr, 0, nullptr, small, &size));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MORE_DATA));
  EXPECT_EQ(size, DWORD(std::string(MS_DEF_PROV_A).size() + 1));
  DWORD reserved = 0;
  EXPECT_FALSE(CryptEnumProvidersA(0, &reserved, 0, nullptr, nullptr, &size));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(CryptEnumProvidersA(0, nullptr, 1, nullptr, nullptr, &size));
  EXPECT_EQ(GetLastError(), DWORD(NTE_BAD_FLAGS));
}

// The default container does not exist until it is created with CRYPT_NEWKEYSET, and creating it a
// second time fails with NTE_EXISTS.
TEST_F(CryptTest, DefaultContainerLifecycle) {
  HCRYPTPROV prov = 0;
  ASSERT_FALSE(CryptAcquireContextA(&prov, nullptr, MS_DEF_PROV_A, PROV_RSA_FULL, 0));
  EXPECT_EQ(GetLastError(), DWORD(NTE_BAD_KEYSET));
  ASSERT_TRUE(CryptAcquireContextA(&prov, nullptr, MS_DEF_PROV_A, PROV_RSA_FULL, CRYPT_NEWKEYSET));
  HCRYPTPROV again = 0;
  EXPECT_FALSE(CryptAcquireContextA(&again, nullptr, MS_DEF_PROV_A, PROV_RSA_FULL, CRYPT_NEWKEYSET));
  EXPECT_EQ(GetLastError(), DWORD(NTE_EXISTS));

  HCRYPTKEY key = 0;
  EXPECT_FALSE(CryptGetUserKey(prov, AT_SIGNATURE, &key));
  EXPECT_EQ(GetLastError(), DWORD(NTE_NO_KEY));
  // The upper 16 bits of the flags give the key length, here 1024 bits.
  ASSERT_TRUE(CryptGenKey(prov, AT_SIGNATURE, 1024u << 16, &key));
  EXPECT_TRUE(CryptDestroyKey(key));
  // A key handle or context handle that has already been released is refused with NTE_BAD_KEY or
  // NTE_BAD_UID.
  EXPECT_FALSE(CryptDestroyKey(key));
  EXPECT_EQ(GetLastError(), DWORD(NTE_BAD_KEY));
  EXPECT_TRUE(CryptReleaseContext(prov, 0));
  EXPECT_FALSE(CryptReleaseContext(prov, 0));
  EXPECT_EQ(GetLastError(), DWORD(NTE_BAD_UID));

  // A new context on the same container finds the stored key pair; the exchange key is absent.
  ASSERT_TRUE(CryptAcquireContextA(&prov, nullptr, MS_DEF_PROV_A, PROV_RSA_FULL, 0));
  ASSERT_TRUE(CryptGetUserKey(prov, AT_SIGNATURE, &key));
  CryptDestroyKey(key);
  EXPECT_FALSE(CryptGetUserKey(prov, AT_KEYEXCHANGE, &key));
  EXPECT_EQ(GetLastError(), DWORD(NTE_NO_KEY));
  CryptReleaseContext(prov, 0);

  // Deleting the key set succeeds, zeroes the handle, and removes the container, so opening it
  // again fails.
  ASSERT_TRUE(CryptAcquireContextA(&prov, nullptr, MS_DEF_PROV_A, PROV_RSA_FULL, CRYPT_DELETEKEYSET));
  EXPECT_EQ(prov, 0u);
  EXPECT_FALSE(CryptAcquireContextA(&prov, nullptr, MS_DEF_PROV_A, PROV_RSA_FULL, 0));
}

TEST_F(CryptTest, KeyFilesAreOwnerOnlyAndNamesStayInsideTheStore) {
  HCRYPTPROV prov = 0;
  // The container name tries to climb out of the store with "..".
  ASSERT_TRUE(CryptAcquireContextA(&prov, "../../escape", nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET));
  HCRYPTKEY key = 0;
  ASSERT_TRUE(CryptGenKey(prov, CALG_RSA_SIGN, 1024u << 16, &key));
  CryptDestroyKey(key);
  CryptReleaseContext(prov, 0);
  int files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root_.path())) {
    if (!e.is_regular_file() || e.path().extension() != ".pem") continue;
    ++files;
    // Each key file must sit under the root's crypt directory and be readable and writable only by
    // its owner.
    EXPECT_EQ(e.path().string().rfind(root_.path() + "/crypt/", 0), 0u);
    struct stat st{};
    ASSERT_EQ(stat(e.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_EQ(files, 1);
  EXPECT_FALSE(vstest::Exists(root_.path() + "/../escape"));
}

// Each case pairs an unsupported flag, type or provider with the error it must set. The provider
// registered here exists only in the registry, so it fails with NTE_PROV_DLL_NOT_FOUND.
TEST_F(CryptTest, RefusesWhatItDoesNotImplement) {
  Install("Some Card CSP");
  struct Case {
    const char* container;
    const char* provider;
    DWORD type;
    DWORD flags;
    LONG error;
  } cases[] = {
      {nullptr, MS_DEF_PROV_A, PROV_RSA_FULL, 0x4000, NTE_BAD_FLAGS},
      {nullptr, MS_DEF_PROV_A, PROV_RSA_FULL, CRYPT_NEWKEYSET | CRYPT_DELETEKEYSET, NTE_BAD_FLAGS},
      {"c", MS_DEF_PROV_A, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT, NTE_BAD_FLAGS},
      {nullptr, MS_DEF_PROV_A, 24, 0, NTE_PROV_TYPE_NOT_DEF},
      {nullptr, "Some Card CSP", PROV_RSA_FULL, 0, NTE_PROV_DLL_NOT_FOUND},
      {nullptr, "No Such CSP", PROV_RSA_FULL, 0, NTE_KEYSET_NOT_DEF},
  };
  for (const Case& c : cases) {
    HCRYPTPROV prov = 0;
    EXPECT_FALSE(CryptAcquireContextA(&prov, c.container, c.provider, c.type, c.flags));
    EXPECT_EQ(GetLastError(), DWORD(c.error)) << c.provider << " " << c.flags;
  }
  HCRYPTPROV verify = 0;
  ASSERT_TRUE(CryptAcquireContextA(&verify, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
  HCRYPTKEY key = 0;
  // A verify-only context cannot generate a key with this algorithm id.
  EXPECT_FALSE(CryptGenKey(verify, 0x6610, 0, &key));
  EXPECT_EQ(GetLastError(), DWORD(NTE_BAD_ALGID));
  CryptReleaseContext(verify, 0);
}
