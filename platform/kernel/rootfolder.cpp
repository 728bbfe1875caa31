// The layer's per-user root folder and the prefix of its named objects.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform.h"

namespace plat {

std::string RootFolder() {
  std::string root;
  if (const char* env = getenv("VS_PLAT_ROOT"); env && *env) {
    root = env;
  } else {
    const char* home = getenv("HOME");
    root = std::string(home && *home ? home : "/tmp") + "/.vsplat";
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  // Create each missing element; the folder is private to the user.
  for (size_t pos = 1; pos <= root.size(); ++pos) {
    if (pos == root.size() || root[pos] == '/') mkdir(root.substr(0, pos).c_str(), 0700);
  }
  return root;
}

std::string NamePrefix() {
  const char* env = getenv("VS_PLAT_NAME_PREFIX");
  return env && *env ? env : "vsplat";
}

}  // namespace plat
