// The crypto facility's own view of providers: which names the layer itself implements, and
// the installed list as the enumeration shows it.
#pragma once

#include <string>
#include <vector>

#include "wintypes.h"

namespace plat::crypt {

struct ProviderInfo {
  std::string name;  // ANSI code page
  DWORD type;
};

// The software providers that the layer implements (key containers in files).
const std::vector<ProviderInfo>& BuiltinProviders();
// Built-in providers and those registered under the installed-providers key, in name order
// (without regard to case), each once.
std::vector<ProviderInfo> InstalledProviders();
// True when `name` is one of the built-in providers (without regard to case).
bool IsBuiltin(const std::string& name);
bool SameNameNoCase(const std::string& a, const std::string& b);

}  // namespace plat::crypt
