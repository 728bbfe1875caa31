// The Reg* calls over the file store. A key handle names a view (the merged classes, the
// user's root or the machine's root) and a path; every call resolves it against the files
// afresh, so handles of other processes see each change at once.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

#include "regstore.h"
#include "regtext.h"
#include "winbase.h"
#include "winreg.h"

// Made only by NewHandle and usable only while it is in g_handles. `path` is the path within the
// view, without the classes prefix that Physical adds.
struct HKEY__ {
  int view;  // 0 classes (merged), 1 user, 2 machine
  std::vector<std::string> path;
};

namespace {

using plat::reg::Key;
using plat::reg::Root;
using plat::reg::Value;

// Target and RegCloseKey check membership under this lock, so a handle that was closed or never
// issued answers ERROR_INVALID_HANDLE and is never dereferenced.
std::mutex g_handles_lock;
std::set<HKEY> g_handles;

const std::vector<std::string> kClasses = {"Software", "Classes"};

// Exactly three handle values are predefined; each maps to the view numbered as in HKEY__. Any
// other value must be a handle from NewHandle.
bool Predefined(HKEY k, int* view) {
  uintptr_t v = reinterpret_cast<uintptr_t>(k);
  switch (v) {
    case 0x80000000u: *view = 0; return true;
    case 0x80000001u: *view = 1; return true;
    case 0x80000002u: *view = 2; return true;
    default: return false;
  }
}

// The view and path that `key` + `sub` (UTF-8) name.
bool Target(HKEY key, const std::string& sub, int* view, std::vector<std::string>* path) {
  // A predefined root starts from an empty path, while an opened handle contributes its own view
  // and path, copied under the lock. The parts of `sub` are then appended.
  if (Predefined(key, view)) {
    path->clear();
  } else {
    std::lock_guard<std::mutex> lock(g_handles_lock);
    if (!g_handles.count(key)) return false;
    *view = key->view;
    *path = key->path;
  }
  for (auto& p : plat::reg::SplitPath(sub)) path->push_back(p);
  return true;
}

// The classes view lives under kClasses in each root. View 0 with {"txtfile"} becomes {"Software",
// "Classes", "txtfile"}; views 1 and 2 pass through unchanged.
std::vector<std::string> Physical(int view, const std::vector<std::string>& path) {
  if (view != 0) return path;
  std::vector<std::string> full = kClasses;
  full.insert(full.end(), path.begin(), path.end());
  return full;
}

// Where an existing key of the view lives: the user's classes first, then the machine's.
struct Located {
  Root root;
  std::vector<std::string> phys;
  Key tree;
  Key* key = nullptr;
};

// On success `out.key` points into `out.tree`, so the Located must outlive every use of the key.
// `out.root` and `out.phys` tell a later Modify where the key was found.
LSTATUS Locate(int view, const std::vector<std::string>& path, Located& out) {
  std::vector<std::string> phys = Physical(view, path);
  Root first = view == 2 ? Root::Machine : Root::User;
  out.root = first;
  out.phys = phys;
  LSTATUS st = plat::reg::Load(first, out.tree);
  if (st != ERROR_SUCCESS) return st;
  out.key = out.tree.Find(phys);
  // Views 1 and 2 settle here. Only the classes view goes on to the machine root, and it reloads
  // `out.tree` for that.
  if (out.key || view != 0) return out.key ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  out.root = Root::Machine;
  st = plat::reg::Load(Root::Machine, out.tree);
  if (st != ERROR_SUCCESS) return st;
  out.key = out.tree.Find(phys);
  return out.key ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

// The root that a write through the view goes to: the user's classes when the key (or, for
// a new key, its nearest existing parent) lives there only, else the machine's.
Root WriteRoot(int view, const std::vector<std::string>& path) {
  // Walks from the full path upward, and the longest prefix that exists decides. At each depth the
  // machine root is checked first, so a key present in both roots is written to the machine. For
  // {"Software", "Classes", ".txt", "shell"}, "shell" is checked first, then ".txt". If no prefix
  // below kClasses exists, or the user root cannot be loaded, the write goes to the machine root.
  if (view == 1) return Root::User;
  if (view == 2) return Root::Machine;
  Key user, machine;
  if (plat::reg::Load(Root::User, user) != ERROR_SUCCESS) return Root::Machine;
  plat::reg::Load(Root::Machine, machine);
  std::vector<std::string> phys = Physical(0, path);
  for (size_t n = phys.size(); n > kClasses.size(); --n) {
    std::vector<std::string> part(phys.begin(), phys.begin() + long(n));
    if (machine.Find(part)) return Root::Machine;
    if (user.Find(part)) return Root::User;
  }
  return Root::Machine;
}

// Only RegCloseKey removes the handle from g_handles and deletes it.
HKEY NewHandle(int view, std::vector<std::string> path) {
  HKEY h = new HKEY__{view, std::move(path)};
  std::lock_guard<std::mutex> lock(g_handles_lock);
  g_handles.insert(h);
  return h;
}

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// The callback reports ERROR_ALREADY_EXISTS for a key that already existed, which is then taken as
// success with REG_OPENED_EXISTING_KEY. An empty physical path, a root of view 1 or 2, skips the
// store entirely and opens it as existing.
LSTATUS CreateKey(HKEY key, const std::string& sub, PHKEY result, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  int view;
  std::vector<std::string> path;
  if (!Target(key, sub, &view, &path)) return ERROR_INVALID_HANDLE;
  Root root = WriteRoot(view, path);
  std::vector<std::string> phys = Physical(view, path);
  bool created = false;
  LSTATUS st = ERROR_SUCCESS;
  if (!phys.empty()) {
    st = plat::reg::Modify(root, [&](Key& tree) {
      tree.Create(phys, &created);
      return created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS;  // nothing to write
    });
    if (st == ERROR_ALREADY_EXISTS) st = ERROR_SUCCESS;
  }
  if (st != ERROR_SUCCESS) return st;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = NewHandle(view, path);
  return ERROR_SUCCESS;
}

LSTATUS OpenKey(HKEY key, const std::string& sub, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  int view;
  std::vector<std::string> path;
  if (!Target(key, sub, &view, &path)) return ERROR_INVALID_HANDLE;
  // Only a non-empty path is checked against the files. An empty one opens its root in any view
  // without reading anything.
  if (!path.empty() || view == 0) {
    Located loc;
    LSTATUS st = path.empty() ? ERROR_SUCCESS : Locate(view, path, loc);
    if (st != ERROR_SUCCESS) return st;
  }
  *result = NewHandle(view, path);
  return ERROR_SUCCESS;
}

// The key must already exist in the root chosen by WriteRoot; otherwise the call answers
// ERROR_FILE_NOT_FOUND and creates nothing.
LSTATUS SetValue(HKEY key, const std::string& name, DWORD type, std::string data) {
  int view;
  std::vector<std::string> path;
  if (!Target(key, "", &view, &path)) return ERROR_INVALID_HANDLE;
  std::vector<std::string> phys = Physical(view, path);
  return plat::reg::Modify(WriteRoot(view, path), [&](Key& tree) -> LSTATUS {
    Key* k = tree.Find(phys);
    if (!k) return ERROR_FILE_NOT_FOUND;
    Value& v = k->values[plat::reg::Fold(name)];
    // Values are keyed by their folded name, and the spelling of the first write stays. Writing
    // "color" after "Color" replaces the data but keeps the name "Color".
    if (v.name.empty()) v.name = name;
    v.type = type;
    v.data = data;
    return ERROR_SUCCESS;
  });
}

// Hands out `bytes` the Windows way: size only, too small, or copied.
LSTATUS GiveData(const std::string& bytes, DWORD type, LPDWORD type_out, LPBYTE data, LPDWORD size) {
  if (type_out) *type_out = type;
  if (!size) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  DWORD need = DWORD(bytes.size());
  if (data && *size < need) {
    *size = need;
    return ERROR_MORE_DATA;
  }
  if (data) std::memcpy(data, bytes.data(), need);
  *size = need;
  return ERROR_SUCCESS;
}

LSTATUS QueryValue(HKEY key, const std::string& name, bool ansi, LPDWORD type, LPBYTE data,
                   LPDWORD size) {
  int view;
  std::vector<std::string> path;
  if (!Target(key, "", &view, &path)) return ERROR_INVALID_HANDLE;
  Located loc;
  LSTATUS st = Locate(view, path, loc);
  if (st != ERROR_SUCCESS) return st;
  auto it = loc.key->values.find(plat::reg::Fold(name));
  if (it == loc.key->values.end()) return ERROR_FILE_NOT_FOUND;
  const Value& v = it->second;
  // Strings are stored as UTF-16 bytes. The A form converts them, so the size reported is the ANSI
  // byte count; other types pass through raw.
  std::string bytes = ansi && IsStringType(v.type) ? plat::reg::Utf16BytesToAnsiBytes(v.data) : v.data;
  return GiveData(bytes, v.type, type, data, size);
}

LSTATUS DeleteValue(HKEY key, const std::string& name) {
  int view;
  std::vector<std::string> path;
  if (!Target(key, "", &view, &path)) return ERROR_INVALID_HANDLE;
  Located loc;
  LSTATUS st = Locate(view, path, loc);
  if (st != ERROR_SUCCESS) return st;
  std::vector<std::string> phys = loc.phys;
  // Only the root where Locate found the key is changed. In the classes view that is the user root
  // whenever the key exists there.
  return plat::reg::Modify(loc.root, [&](Key& tree) -> LSTATUS {
    Key* k = tree.Find(phys);
    if (!k) return ERROR_FILE_NOT_FOUND;
    return k->values.erase(plat::reg::Fold(name)) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

LSTATUS DeleteKey(HKEY key, const std::string& sub, bool tree_delete) {
  int view;
  std::vector<std::string> path;
  if (!Target(key, sub, &view, &path)) return ERROR_INVALID_HANDLE;
  // Without tree deletion a root cannot be removed. A non-tree delete also refuses a key that
  // still has sub-keys.
  if (path.empty() && !tree_delete) return ERROR_ACCESS_DENIED;  // a root stays
  Located loc;
  LSTATUS st = Locate(view, path, loc);
  if (st != ERROR_SUCCESS) return st;
  std::vector<std::string> phys = loc.phys;
  // RegDeleteTreeA(h, "") empties h's key and keeps it; RegDeleteTreeA(h, "a") removes "a" itself.
  // A root key is only ever emptied.
  bool remove_self = !(tree_delete && plat::reg::SplitPath(sub).empty());
  return plat::reg::Modify(loc.root, [&](Key& tree) -> LSTATUS {
    Key* k = tree.Find(phys);
    if (!k) return ERROR_FILE_NOT_FOUND;
    if (!tree_delete && !k->subs.empty()) return ERROR_ACCESS_DENIED;
    if (!remove_self || phys.empty()) {
      k->subs.clear();
      k->values.clear();
      return ERROR_SUCCESS;
    }
    // The parent holds its children under folded names, so the child is erased by the folded last
    // segment.
    std::vector<std::string> parent(phys.begin(), phys.end() - 1);
    Key* p = tree.Find(parent);
    p->subs.erase(plat::reg::Fold(phys.back()));
    return ERROR_SUCCESS;
  });
}

// Sub-key names of the view's key, in folded-name order (the classes view merges both roots).
LSTATUS SubKeyNames(HKEY key, std::vector<std::string>& names) {
  int view;
  std::vector<std::string> path;
  if (!Target(key, "", &view, &path)) return ERROR_INVALID_HANDLE;
  std::vector<std::string> phys = Physical(view, path);
  // Keyed by folded name, with the user root read first, so emplace keeps the user's spelling when
  // both roots hold the key. A load failure in either root ends the call with that error.
  std::map<std::string, std::string> merged;
  bool found = false;
  for (Root r : {Root::User, Root::Machine}) {
    if (view == 1 && r == Root::Machine) continue;
    if (view == 2 && r == Root::User) continue;
    Key tree;
    LSTATUS st = plat::reg::Load(r, tree);
    if (st != ERROR_SUCCESS) return st;
    Key* k = tree.Find(phys);
    if (!k) continue;
    found = true;
    for (auto& [folded, s] : k->subs) merged.emplace(folded, s->name);
  }
  // A root that exists in neither file still lists as empty rather than missing.
  if (!found && !phys.empty()) return ERROR_FILE_NOT_FOUND;
  names.clear();
  for (auto& [folded, n] : merged) names.push_back(n);
  return ERROR_SUCCESS;
}

// On input `*size` counts the terminator; on success it is set to the length without it.
LSTATUS GiveName(const std::string& name, LPSTR out, LPDWORD size) {
  if (!out || !size) return ERROR_INVALID_PARAMETER;
  if (*size < name.size() + 1) {
    return ERROR_MORE_DATA;
  }
  std::memcpy(out, name.c_str(), name.size() + 1);
  *size = DWORD(name.size());
  return ERROR_SUCCESS;
}

}  // namespace

using plat::reg::AnsiToUtf8;
using plat::reg::WideToUtf8;

// The reserved, class, options, access and security arguments are accepted and ignored.
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD, LPSTR, DWORD, REGSAM,
                        LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition) {
  return CreateKey(key, AnsiToUtf8(sub_key), result, disposition);
}
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD, LPWSTR, DWORD, REGSAM,
                        LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition) {
  return CreateKey(key, WideToUtf8(sub_key), result, disposition);
}
LSTATUS RegCreateKeyA(HKEY key, LPCSTR sub_key, PHKEY result) {
  return CreateKey(key, AnsiToUtf8(sub_key), result, nullptr);
}
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD, REGSAM, PHKEY result) {
  return OpenKey(key, AnsiToUtf8(sub_key), result);
}
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD, REGSAM, PHKEY result) {
  return OpenKey(key, WideToUtf8(sub_key), result);
}
LSTATUS RegOpenKeyA(HKEY key, LPCSTR sub_key, PHKEY result) {
  return OpenKey(key, AnsiToUtf8(sub_key), result);
}

// Closing a predefined root always succeeds. A second close of the same handle finds it gone from
// g_handles and answers ERROR_INVALID_HANDLE. It is erased before the delete, so no Target call
// can copy from it afterwards.
LSTATUS RegCloseKey(HKEY key) {
  int view;
  if (Predefined(key, &view)) return ERROR_SUCCESS;
  {
    std::lock_guard<std::mutex> lock(g_handles_lock);
    if (!g_handles.erase(key)) return ERROR_INVALID_HANDLE;
  }
  delete key;
  return ERROR_SUCCESS;
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  if (!data && size) return ERROR_INVALID_PARAMETER;
  // ANSI string data is turned into UTF-16 bytes so that the store holds a single encoding; the W
  // form stores its bytes as given. Null data with size 0 stores an empty value.
  std::string bytes = IsStringType(type) ? plat::reg::AnsiBytesToUtf16Bytes(data, size)
                                         : std::string(reinterpret_cast<const char*>(data), size);
  return SetValue(key, AnsiToUtf8(name), type, std::move(bytes));
}
LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  if (!data && size) return ERROR_INVALID_PARAMETER;
  return SetValue(key, WideToUtf8(name), type,
                  std::string(reinterpret_cast<const char*>(data), size));
}
LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  return QueryValue(key, AnsiToUtf8(name), true, type, data, size);
}
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  return QueryValue(key, WideToUtf8(name), false, type, data, size);
}
LSTATUS RegDeleteValueA(HKEY key, LPCSTR name) { return DeleteValue(key, AnsiToUtf8(name)); }
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name) { return DeleteValue(key, WideToUtf8(name)); }
LSTATUS RegDeleteKeyA(HKEY key, LPCSTR sub_key) {
  if (!sub_key) return ERROR_INVALID_PARAMETER;
  return DeleteKey(key, AnsiToUtf8(sub_key), false);
}
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR sub_key) {
  if (!sub_key) return ERROR_INVALID_PARAMETER;
  return DeleteKey(key, WideToUtf8(sub_key), false);
}
LSTATUS RegDeleteTreeA(HKEY key, LPCSTR sub_key) { return DeleteKey(key, AnsiToUtf8(sub_key), true); }

// Each call reloads and rebuilds the whole sorted list, so an index stays meaningful only while no
// key is added or removed between calls. The last write time is always reported as zero.
LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD name_size, LPDWORD, LPSTR,
                      LPDWORD, LPFILETIME last_write) {
  std::vector<std::string> names;
  LSTATUS st = SubKeyNames(key, names);
  if (st != ERROR_SUCCESS) return st;
  if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
  if (last_write) *last_write = FILETIME{0, 0};
  return GiveName(plat::reg::Utf8ToAnsi(names[index]), name, name_size);
}

LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD name_size, LPDWORD,
                      LPDWORD type, LPBYTE data, LPDWORD data_size) {
  int view;
  std::vector<std::string> path;
  if (!Target(key, "", &view, &path)) return ERROR_INVALID_HANDLE;
  Located loc;
  LSTATUS st = Locate(view, path, loc);
  if (st != ERROR_SUCCESS) return st;
  // Values come in the order of their folded names. The name is handed out before the data, so a
  // name buffer that is too small stops the call before any data is given.
  if (index >= loc.key->values.size()) return ERROR_NO_MORE_ITEMS;
  auto it = loc.key->values.begin();
  std::advance(it, index);
  const Value& v = it->second;
  st = GiveName(plat::reg::Utf8ToAnsi(v.name), name, name_size);
  if (st != ERROR_SUCCESS) return st;
  std::string bytes = IsStringType(v.type) ? plat::reg::Utf16BytesToAnsiBytes(v.data) : v.data;
  return GiveData(bytes, v.type, type, data, data_size);
}

LSTATUS RegQueryInfoKeyA(HKEY key, LPSTR, LPDWORD, LPDWORD, LPDWORD sub_keys,
                         LPDWORD max_sub_key_len, LPDWORD, LPDWORD values,
                         LPDWORD max_value_name_len, LPDWORD max_value_len, LPDWORD,
                         LPFILETIME last_write) {
  std::vector<std::string> names;
  LSTATUS st = SubKeyNames(key, names);
  if (st != ERROR_SUCCESS) return st;
  if (sub_keys) *sub_keys = DWORD(names.size());
  if (max_sub_key_len) {
    size_t m = 0;
    // Measured in ANSI bytes after conversion, the same form RegEnumKeyExA hands out.
    for (auto& n : names) m = std::max(m, plat::reg::Utf8ToAnsi(n).size());
    *max_sub_key_len = DWORD(m);
  }
  int view;
  std::vector<std::string> path;
  // The handle was already checked by SubKeyNames, so the result is not looked at again.
  Target(key, "", &view, &path);
  Located loc;
  size_t count = 0, max_name = 0, max_len = 0;
  if (Locate(view, path, loc) == ERROR_SUCCESS || (path.empty() && loc.key)) {
    for (auto& [f, v] : loc.key->values) {
      ++count;
      max_name = std::max(max_name, plat::reg::Utf8ToAnsi(v.name).size());
      // This is the stored length, which for string types counts the UTF-16 bytes.
      max_len = std::max(max_len, v.data.size());
    }
  }
  if (values) *values = DWORD(count);
  if (max_value_name_len) *max_value_name_len = DWORD(max_name);
  if (max_value_len) *max_value_len = DWORD(max_len);
  if (last_write) *last_write = FILETIME{0, 0};
  return ERROR_SUCCESS;
}
