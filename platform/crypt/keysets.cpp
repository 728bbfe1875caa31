// Key containers of the built-in software provider: one folder per container under
// RootFolder()/crypt/<scope>/<provider>/<container>, each key pair a PEM file readable by its
// owner only. Folder names are the names' bytes in hex, so that no container or provider name
// can reach outside the store.
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "platform.h"
#include "providers.h"
#include "wincrypt.h"
#include "windows.h"

namespace fs = std::filesystem;

namespace {

// The state of one provider handle: the key-container folder it opened.
struct Context {
  std::string folder;  // empty for a verify context
};
// Owns pkey, which only CryptDestroyKey frees.
struct Key {
  EVP_PKEY* pkey;
};

// Guards both maps and g_next_handle.
std::mutex g_lock;
std::map<HCRYPTPROV, Context>& Contexts() {
  // Allocated once and never destroyed, so the map remains usable during static destruction.
  static auto* m = new std::map<HCRYPTPROV, Context>;
  return *m;
}
std::map<HCRYPTKEY, Key>& Keys() {
  static auto* m = new std::map<HCRYPTKEY, Key>;
  return *m;
}
// One counter serves both context and key handles, so no two live handles are equal. Starting
// above 0 keeps 0 free to mean no handle.
ULONG_PTR g_next_handle = 0x1000;

// Sets the thread's last error to `code` (NTE values cast to DWORD) and returns FALSE.
BOOL Fail(LONG code) {
  SetLastError(static_cast<DWORD>(code));
  return FALSE;
}

// Each byte becomes two lowercase hex digits. "Ab" gives "6162" with fold_case and "4162" without,
// so provider names that differ only in case share one folder while container names keep their
// case.
std::string Hex(const std::string& s, bool fold_case) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    if (fold_case) c = static_cast<unsigned char>(std::tolower(c));
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Falls back to "user" when the effective user has no passwd entry.
std::string UserName() {
  if (const passwd* pw = getpwuid(geteuid())) return pw->pw_name;
  return "user";
}

// Any spec other than AT_SIGNATURE maps to exchange.pem; the callers check the spec first.
const char* KeyFile(DWORD keySpec) { return keySpec == AT_SIGNATURE ? "signature.pem" : "exchange.pem"; }

EVP_PKEY* LoadKey(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  EVP_PKEY* k = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  return k;
}

// Written to a temporary file readable by the owner only, then renamed over the old one, so a
// reader in another process sees the old key or the new one, never half a file.
bool StoreKey(const std::string& path, EVP_PKEY* k) {
  // The pid suffix keeps two processes from writing one temporary file.
  std::string tmp = path + ".tmp" + std::to_string(getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    ::close(fd);
    return false;
  }
  bool ok = PEM_write_PrivateKey(f, k, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // fclose is checked too, since buffered data is written only then.
  ok = (std::fclose(f) == 0) && ok;
  if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(tmp.c_str());
  return ok;
}

// Called with g_lock held.
HCRYPTKEY AddKey(EVP_PKEY* k) {
  HCRYPTKEY h = g_next_handle++;
  Keys()[h] = Key{k};
  return h;
}

}  // namespace

BOOL CryptAcquireContextA(HCRYPTPROV* prov, LPCSTR container, LPCSTR provider, DWORD prov_type,
                          DWORD flags) {
  if (!prov) return Fail(ERROR_INVALID_PARAMETER);
  const DWORD known = CRYPT_VERIFYCONTEXT | CRYPT_NEWKEYSET | CRYPT_DELETEKEYSET |
                      CRYPT_MACHINE_KEYSET | CRYPT_SILENT;
  if (flags & ~known) return Fail(NTE_BAD_FLAGS);
  // At most one action flag may be set. No action flag at all means opening an existing container.
  const DWORD action = flags & (CRYPT_VERIFYCONTEXT | CRYPT_NEWKEYSET | CRYPT_DELETEKEYSET);
  if (action != 0 && action != CRYPT_VERIFYCONTEXT && action != CRYPT_NEWKEYSET &&
      action != CRYPT_DELETEKEYSET)
    return Fail(NTE_BAD_FLAGS);
  if (prov_type != PROV_RSA_FULL) return Fail(NTE_PROV_TYPE_NOT_DEF);

  // A null provider means the default provider.
  std::string prov_name = provider ? provider : MS_DEF_PROV_A;
  // An installed provider that is not built in gives NTE_PROV_DLL_NOT_FOUND; an unknown name gives
  // NTE_KEYSET_NOT_DEF.
  if (!plat::crypt::IsBuiltin(prov_name)) {
    // A registered provider that the layer does not implement (a card's provider): its
    // library is not here.
    for (const auto& p : plat::crypt::InstalledProviders())
      if (plat::crypt::SameNameNoCase(p.name, prov_name)) return Fail(NTE_PROV_DLL_NOT_FOUND);
    return Fail(NTE_KEYSET_NOT_DEF);
  }

  std::lock_guard<std::mutex> g(g_lock);
  if (action == CRYPT_VERIFYCONTEXT) {
    // A verify context takes no container and gets an empty folder, so it has no stored keys.
    if (container && *container) return Fail(NTE_BAD_FLAGS);
    *prov = g_next_handle++;
    Contexts()[*prov] = Context{};
    return TRUE;
  }
  // Without a container name, the user's name is used.
  std::string name = container && *container ? container : UserName();
  std::string scope = (flags & CRYPT_MACHINE_KEYSET) ? "machine" : "user";
  // Provider "X" and container "ab" in user scope give RootFolder()/crypt/user/78/6162.
  std::string folder = plat::RootFolder() + "/crypt/" + scope + "/" + Hex(prov_name, true) + "/" +
                       Hex(name, false);
  std::error_code ec;
  if (action == CRYPT_DELETEKEYSET) {
    *prov = 0;
    if (!fs::exists(folder, ec)) return Fail(NTE_BAD_KEYSET);
    fs::remove_all(folder, ec);
    return ec ? Fail(NTE_FAIL) : TRUE;
  }
  if (action == CRYPT_NEWKEYSET) {
    // An error from creating the parents is not checked here, since mkdir reports it. mkdir also
    // tells "already there" (NTE_EXISTS) apart from other failures.
    fs::create_directories(fs::path(folder).parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0)
      return Fail(errno == EEXIST ? NTE_EXISTS : NTE_FAIL);
  } else if (!fs::is_directory(folder, ec)) {
    return Fail(NTE_BAD_KEYSET);
  }
  *prov = g_next_handle++;
  Contexts()[*prov] = Context{folder};
  return TRUE;
}

BOOL CryptReleaseContext(HCRYPTPROV prov, DWORD flags) {
  std::lock_guard<std::mutex> g(g_lock);
  // Keys obtained through this context stay in Keys() until CryptDestroyKey.
  if (!Contexts().erase(prov)) return Fail(NTE_BAD_UID);
  if (flags != 0) return Fail(NTE_BAD_FLAGS);
  return TRUE;
}

BOOL CryptGetUserKey(HCRYPTPROV prov, DWORD key_spec, HCRYPTKEY* key) {
  if (!key) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> g(g_lock);
  auto it = Contexts().find(prov);
  if (it == Contexts().end()) return Fail(NTE_BAD_UID);
  if (key_spec != AT_SIGNATURE && key_spec != AT_KEYEXCHANGE) return Fail(NTE_BAD_KEY);
  if (it->second.folder.empty()) return Fail(NTE_NO_KEY);
  EVP_PKEY* k = LoadKey(it->second.folder + "/" + KeyFile(key_spec));
  if (!k) return Fail(NTE_NO_KEY);
  *key = AddKey(k);
  return TRUE;
}

BOOL CryptGenKey(HCRYPTPROV prov, ALG_ID alg, DWORD flags, HCRYPTKEY* key) {
  if (!key) return Fail(ERROR_INVALID_PARAMETER);
  DWORD keySpec;
  if (alg == AT_SIGNATURE || alg == CALG_RSA_SIGN)
    keySpec = AT_SIGNATURE;
  else if (alg == AT_KEYEXCHANGE || alg == CALG_RSA_KEYX)
    keySpec = AT_KEYEXCHANGE;
  else
    return Fail(NTE_BAD_ALGID);
  // The key length sits in the upper 16 bits of flags: 0x08000000 asks for 2048 bits, and 0 means
  // 2048. The lower bits are ignored.
  unsigned bits = flags >> 16;
  if (bits == 0) bits = 2048;
  if (bits < 512 || bits > 16384) return Fail(ERROR_INVALID_PARAMETER);

  std::string folder;
  {
    std::lock_guard<std::mutex> g(g_lock);
    auto it = Contexts().find(prov);
    if (it == Contexts().end()) return Fail(NTE_BAD_UID);
    // Copied so that the lock can be released during key generation.
    folder = it->second.folder;
  }
  // Made outside the lock: generating a key pair takes a while.
  EVP_PKEY* k = EVP_RSA_gen(bits);
  if (!k) return Fail(NTE_FAIL);
  // A verify context (empty folder) keeps the key in memory only.
  if (!folder.empty() && !StoreKey(folder + "/" + KeyFile(keySpec), k)) {
    EVP_PKEY_free(k);
    return Fail(NTE_FAIL);
  }
  // Locked again only to record the handle.
  std::lock_guard<std::mutex> g(g_lock);
  *key = AddKey(k);
  return TRUE;
}

BOOL CryptDestroyKey(HCRYPTKEY key) {
  std::lock_guard<std::mutex> g(g_lock);
  auto it = Keys().find(key);
  if (it == Keys().end()) return Fail(NTE_BAD_KEY);
  EVP_PKEY_free(it->second.pkey);
  Keys().erase(it);
  return TRUE;
}
