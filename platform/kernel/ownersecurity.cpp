// Owner-only security attributes: the one security descriptor the layer understands. Files
// and folders created with it are the owner's alone (0600 / 0700), like a descriptor that
// grants only the owner on Windows; every other descriptor is ignored, as before.
#include "fileobjects.h"
#include "platform.h"

namespace {
char g_owner_only_marker;  // its address identifies the descriptor
}

namespace plat {

LPSECURITY_ATTRIBUTES OwnerOnlySecurity() {
  static SECURITY_ATTRIBUTES sa = {sizeof(SECURITY_ATTRIBUTES), &g_owner_only_marker, FALSE};
  return &sa;
}

bool IsOwnerOnly(const SECURITY_ATTRIBUTES* sa) {
  return sa && sa->lpSecurityDescriptor == &g_owner_only_marker;
}

}  // namespace plat
