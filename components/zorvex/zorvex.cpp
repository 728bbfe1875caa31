// The terminal-session helper: the client computer's name in a remote session, and whether the
// session is a MetaFrame session.
//
// Its two functions are known to callers by their decorated C++ names, which no ELF symbol can
// carry as they are; they are exported under the escaped form that the platform layer's
// GetProcAddress looks up ('_' and two hex digits for every byte outside A-Z, a-z, 0-9).
#include <cstdlib>
#include <cstring>

#if defined(__i386__)
#define ZORVEX_CALLEE_POPS __attribute__((stdcall))
#else
#define ZORVEX_CALLEE_POPS
#endif

#define ZORVEX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Callers hand in a buffer of this many bytes.
const size_t kNameBuffer = 512;

// A remote login here is an SSH session: its client is the first field of SSH_CONNECTION
// ("client-address client-port server-address server-port"), or of SSH_CLIENT on servers that
// set only that. The address is the client's name as far as this session knows it: looking it
// up would ask the name service, which a session query must not wait on.
bool RemoteClient(char* buf) {
  const char* conn = getenv("SSH_CONNECTION");
  if (conn == nullptr || *conn == 0) conn = getenv("SSH_CLIENT");
  if (conn == nullptr) return false;
  size_t len = strcspn(conn, " \t");
  if (len == 0) return false;
  if (len > kNameBuffer - 1) len = kNameBuffer - 1;
  memcpy(buf, conn, len);
  buf[len] = 0;
  return true;
}

}  // namespace

// "?GetClientNameEx@@YGHPAD@Z": writes the client computer's name into `buf` (512 bytes) and
// answers 1; outside a remote session writes nothing and answers 0.
ZORVEX_EXPORT int ZORVEX_CALLEE_POPS GetClientNameEx(char* buf) __asm__("_3FGetClientNameEx_40_40YGHPAD_40Z");
int ZORVEX_CALLEE_POPS GetClientNameEx(char* buf) {
  if (buf == nullptr) return 0;
  return RemoteClient(buf) ? 1 : 0;
}

// "?IsMetaFrame@@YAHXZ": non-zero inside a MetaFrame session. No such session exists on this
// system, so the answer is always 0.
ZORVEX_EXPORT int IsMetaFrame(void) __asm__("_3FIsMetaFrame_40_40YAHXZ");
int IsMetaFrame(void) { return 0; }
