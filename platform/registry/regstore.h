// The registry's files: one tree per root (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE), read whole
// and replaced whole under an exclusive lock.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "winreg.h"

namespace plat::reg {

enum class Root { User, Machine };

struct Value {
  std::string name;  // UTF-8, as first written
  DWORD type = REG_NONE;
  std::string data;  // raw bytes; string types hold UTF-16LE
};

struct Key {
  std::string name;  // UTF-8, as first written
  std::map<std::string, std::unique_ptr<Key>> subs;  // by folded name
  std::map<std::string, Value> values;               // by folded name

  Key* Find(const std::vector<std::string>& path, size_t depth = 0);
  // Creates the missing keys on the way; `created` tells whether the last one was new.
  Key* Create(const std::vector<std::string>& path, bool* created);
};

// Names compare without regard to ASCII case.
std::string Fold(const std::string& name);
// Splits "A\B\C" (empty parts dropped).
std::vector<std::string> SplitPath(const std::string& path);

// Reads the root's tree (an absent file is an empty tree). ERROR_BADDB for a damaged file.
LSTATUS Load(Root root, Key& tree);
// Runs `change` on the current tree under the root's exclusive lock and replaces the file with
// the result when `change` returns ERROR_SUCCESS; otherwise nothing is written.
LSTATUS Modify(Root root, const std::function<LSTATUS(Key&)>& change);

// Serialised form (exposed for tests of damaged files).
std::string Serialize(const Key& tree);
bool Parse(const std::string& text, Key& tree);
std::string FilePath(Root root);

}  // namespace plat::reg
