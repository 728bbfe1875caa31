// The system's version and the accounts behind processes: a token is the owner of a process, a
// SID the user id, and an account's name comes from the user database (getpwuid_r).
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "handles.h"
#include "winprocess.h"

namespace plat::detail {
// OpenProcessToken reports ERROR_INVALID_HANDLE when this returns false.
bool ProcessOwner(HANDLE process, uid_t* uid);

namespace {

// Holds only the uid read when the token was opened; a later change of the process's owner does
// not reach it.
class TokenObject : public KernelObject {
 public:
  explicit TokenObject(uid_t uid) : uid(uid) {}
  uid_t uid;
};

// The account's name, or false when the id has none.
bool AccountName(uid_t uid, std::string* name) {
  // sysconf may give -1 or 0, in which case the buffer starts at 16384 bytes; on ERANGE it doubles
  // (16384, 32768, ...), and any other failure or an unknown uid leaves found null.
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(hint > 0 ? size_t(hint) : 16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  while (getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == ERANGE) buf.resize(buf.size() * 2);
  if (!found) return false;
  *name = found->pw_name;
  return true;
}

// Copies `text` with its terminator when `*size` characters hold it; else sets the size needed.
bool CopyOut(const std::string& text, LPSTR out, LPDWORD size, bool count_terminator) {
  // A null size fails without writing anything, which lets GetUserNameA tell a bad parameter from
  // a short buffer.
  if (!size) return false;
  // The text must fit with its terminator: "root" needs *size of at least 5, so with 4 *size
  // becomes 5 and the call returns false.
  if (!out || *size < text.size() + 1) {
    *size = DWORD(text.size() + 1);
    return false;
  }
  memcpy(out, text.c_str(), text.size() + 1);
  *size = DWORD(count_terminator ? text.size() + 1 : text.size());
  return true;
}

}  // namespace
}  // namespace plat::detail

using namespace plat::detail;

BOOL GetVersionExA(LPOSVERSIONINFOA info) {
  // The size must match OSVERSIONINFOA exactly, so larger structures are rejected; the fields
  // reported are fixed and do not depend on the host.
  if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->dwMajorVersion = 10;
  info->dwMinorVersion = 0;
  info->dwBuildNumber = 19045;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  info->szCSDVersion[0] = 0;
  return TRUE;
}

BOOL GetUserNameA(LPSTR name, LPDWORD size) {
  std::string account;
  // The name comes from the effective uid, not the real one.
  if (!AccountName(geteuid(), &account)) {
    SetLastError(ERROR_NONE_MAPPED);
    return FALSE;
  }
  if (!CopyOut(account, name, size, true)) {
    SetLastError(size ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

// The requested access is ignored, and each call creates a new token handle.
BOOL OpenProcessToken(HANDLE process, DWORD, HANDLE* token) {
  uid_t uid;
  if (!token || !ProcessOwner(process, &uid)) {
    SetLastError(token ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *token = plat::NewHandle(std::make_shared<TokenObject>(uid));
  return TRUE;
}

BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, LPVOID info, DWORD size,
                         LPDWORD needed) {
  auto obj = plat::HandleAs<TokenObject>(token);
  if (!obj || kind != TokenUser || !needed) {
    SetLastError(obj ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The SID is laid out directly after TOKEN_USER in the caller's buffer, and User.Sid points into
  // that buffer, so it stays valid only as long as the buffer does.
  const DWORD total = sizeof(TOKEN_USER) + sizeof(SID);
  *needed = total;
  if (!info || size < total) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* user = static_cast<TOKEN_USER*>(info);
  auto* sid = reinterpret_cast<SID*>(static_cast<BYTE*>(info) + sizeof(TOKEN_USER));
  memset(sid, 0, sizeof *sid);
  sid->Revision = 1;
  sid->SubAuthorityCount = 2;
  sid->IdentifierAuthority[5] = 22;  // "Unix user" authority
  sid->SubAuthority[0] = 1;
  // The uid goes in SubAuthority[1], which is where LookupAccountSidA reads it back.
  sid->SubAuthority[1] = DWORD(obj->uid);
  user->User.Sid = sid;
  user->User.Attributes = 0;
  return TRUE;
}

BOOL LookupAccountSidA(LPCSTR system, PSID sid, LPSTR name, LPDWORD name_size, LPSTR domain,
                       LPDWORD domain_size, PSID_NAME_USE use) {
  // Only local lookups are served. A SID is accepted on its revision and sub-authority count
  // alone; the authority bytes are not checked.
  if (system || !sid || !name_size || !domain_size || sid->Revision != 1 ||
      sid->SubAuthorityCount != 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string account;
  if (!AccountName(uid_t(sid->SubAuthority[1]), &account)) {
    SetLastError(ERROR_NONE_MAPPED);
    return FALSE;
  }
  char machine[MAX_COMPUTERNAME_LENGTH + 1] = {0};
  DWORD machine_size = sizeof machine;
  // The domain is the computer name, or empty when that cannot be read.
  if (!GetComputerNameA(machine, &machine_size)) machine[0] = 0;
  // The caller's sizes are copied into locals so that neither is overwritten before both outcomes
  // are known.
  DWORD want_name = *name_size, want_domain = *domain_size;
  bool name_ok = CopyOut(account, name, &want_name, false);
  bool domain_ok = CopyOut(machine, domain, &want_domain, false);
  if (!name_ok || !domain_ok) {
    // Both sizes come back as needed (or as written, for the one that fitted).
    *name_size = name_ok ? DWORD(account.size() + 1) : want_name;
    *domain_size = domain_ok ? DWORD(strlen(machine) + 1) : want_domain;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  *name_size = want_name;
  *domain_size = want_domain;
  // use is optional and is written only on success.
  if (use) *use = SidTypeUser;
  return TRUE;
}
