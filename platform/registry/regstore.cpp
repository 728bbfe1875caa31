// File form of a registry root:
//   vsreg 1
//   k <path>                      one line per key, parents before children
//   v <name> <type> <hex bytes>   a value of the key above
// Paths and names are percent-escaped UTF-8 (bytes up to the blank, '%' and 0x7F escaped),
// so that a line never breaks inside a name.
#include "regstore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>
#include <thread>

#include "platform.h"

namespace plat::reg {

// Only ASCII letters are lowered. Bytes of multi-byte UTF-8 pass unchanged, so "KEY" and "key"
// meet, but non-ASCII names match only byte for byte.
std::string Fold(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// Doubled, leading and trailing backslashes give no empty parts, so "\A\\B\" splits to {"A","B"}.
// An empty or all-backslash path gives an empty vector.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    if (c == '\\') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// Walks from path[depth] on, matching each part by its folded name. The first missing part yields
// nullptr, and a depth at or past the end returns this key itself.
Key* Key::Find(const std::vector<std::string>& path, size_t depth) {
  Key* k = this;
  for (size_t i = depth; i < path.size(); ++i) {
    auto it = k->subs.find(Fold(path[i]));
    if (it == k->subs.end()) return nullptr;
    k = it->second.get();
  }
  return k;
}

Key* Key::Create(const std::vector<std::string>& path, bool* created) {
  Key* k = this;
  bool made = false;
  for (const std::string& part : path) {
    auto& slot = k->subs[Fold(part)];
    // made is overwritten at every step, so only the last part decides *created. An empty path
    // leaves it false and returns this key.
    made = !slot;
    if (!slot) {
      slot = std::make_unique<Key>();
      // The key keeps the spelling it had when first created; later lookups with other casing
      // reuse it unchanged.
      slot->name = part;
    }
    k = slot.get();
  }
  if (created) *created = made;
  return k;
}

namespace {

std::string Escape(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    // Escaping blanks and control bytes keeps each name one token for the stream extraction in
    // Parse, and escaping '%' keeps escapes unambiguous: "a b%" becomes "a%20b%25".
    if (c <= 0x20 || c == '%' || c == 0x7F) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out.empty() ? "%" : out;  // a lone '%' stands for the empty name
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Unescape(const std::string& s, std::string& out) {
  out.clear();
  // The lone '%' is Escape's marker for the empty name.
  if (s == "%") return true;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // Two characters must follow the '%'. For "a%4", i is 1 and i + 2 equals the size, so the
    // input is refused.
    if (i + 2 >= s.size()) return false;
    int a = HexDigit(s[i + 1]), b = HexDigit(s[i + 2]);
    if (a < 0 || b < 0) return false;
    out += char(a * 16 + b);
    i += 2;
  }
  return true;
}

bool HexDecode(const std::string& s, std::string& out) {
  out.clear();
  // "-" is HexEncode's marker for empty data, which keeps every v line at three fields.
  if (s == "-") return true;
  if (s.size() % 2) return false;
  for (size_t i = 0; i < s.size(); i += 2) {
    int a = HexDigit(s[i]), b = HexDigit(s[i + 1]);
    if (a < 0 || b < 0) return false;
    out += char(a * 16 + b);
  }
  return true;
}

std::string HexEncode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  if (s.empty()) return "-";
  std::string out;
  for (unsigned char c : s) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

void SerializeKey(const Key& k, const std::string& path, std::ostringstream& os) {
  // The root has no k line, so its values follow the header directly. Parse gives values met
  // before any k line to the root.
  if (!path.empty()) os << "k " << path << '\n';
  for (const auto& [folded, v] : k.values)
    os << "v " << Escape(v.name) << ' ' << v.type << ' ' << HexEncode(v.data) << '\n';
  // Maps yield subkeys and values in folded-name order, so the same tree always serialises to the
  // same text.
  for (const auto& [folded, sub] : k.subs)
    SerializeKey(*sub, path.empty() ? Escape(sub->name) : path + "\\" + Escape(sub->name), os);
}

std::string ReadWhole(const std::string& path, bool& ok) {
  ok = true;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    // A missing file counts as success with empty text, which Parse turns into an empty tree. Any
    // other open failure is an error.
    ok = (errno == ENOENT);
    return {};
  }
  std::string data;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  if (std::ferror(f)) ok = false;
  std::fclose(f);
  return data;
}

// Holds the root's lock file open with an exclusive flock for its lifetime.
class FileLock {
 public:
  // The lock lives on its own file because WriteReplace swaps the data file by rename, and a flock
  // on the data file would stay with the replaced inode.
  explicit FileLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the flock
  }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

bool WriteReplace(const std::string& path, const std::string& data) {
  std::ostringstream tmpname;
  // The process id and thread id hash give each writer its own temporary name.
  tmpname << path << ".tmp." << ::getpid() << '.' << std::hash<std::thread::id>{}(std::this_thread::get_id());
  std::string tmp = tmpname.str();
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    ssize_t w = ::write(fd, data.data() + done, data.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    done += size_t(w);
  }
  // The data is flushed to disk before the rename, so the final name never points at contents not
  // yet written.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  // rename replaces the target in one step, so Load, which takes no lock, sees either the old or
  // the new whole file.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::string Serialize(const Key& tree) {
  std::ostringstream os;
  os << "vsreg 1\n";
  SerializeKey(tree, "", os);
  return os.str();
}

bool Parse(const std::string& text, Key& tree) {
  tree.subs.clear();
  tree.values.clear();
  std::istringstream is(text);
  std::string line;
  // Empty text, as from a missing file, is an empty tree. Non-empty text must start with the exact
  // header line.
  if (text.empty()) return true;
  if (!std::getline(is, line) || line != "vsreg 1") return false;
  Key* cur = &tree;
  while (std::getline(is, line)) {
    if (line.empty()) continue;
    std::istringstream ls(line);
    std::string tag;
    ls >> tag;
    if (tag == "k") {
      std::string path;
      if (!(ls >> path)) return false;
      std::vector<std::string> parts;
      for (const std::string& p : SplitPath(path)) {
        std::string name;
        if (!Unescape(p, name)) return false;
        parts.push_back(name);
      }
      if (parts.empty()) return false;
      // Create also makes any parent not listed earlier and reuses existing keys, so a repeated k
      // line selects the key already built.
      cur = tree.Create(parts, nullptr);
    } else if (tag == "v") {
      std::string ename, edata;
      DWORD type;
      if (!(ls >> ename >> type >> edata)) return false;
      Value v;
      if (!Unescape(ename, v.name) || !HexDecode(edata, v.data)) return false;
      v.type = type;
      // A later value whose name folds to the same string replaces the earlier one.
      cur->values[Fold(v.name)] = std::move(v);
    } else {
      return false;
    }
  }
  return true;
}

std::string FilePath(Root root) {
  std::string folder = plat::RootFolder() + "/registry";
  ::mkdir(folder.c_str(), 0700);
  return folder + (root == Root::User ? "/HKCU.reg" : "/HKLM.reg");
}

LSTATUS Load(Root root, Key& tree) {
  bool ok;
  std::string data = ReadWhole(FilePath(root), ok);
  if (!ok) return ERROR_ACCESS_DENIED;
  return Parse(data, tree) ? ERROR_SUCCESS : ERROR_BADDB;
}

LSTATUS Modify(Root root, const std::function<LSTATUS(Key&)>& change) {
  std::string path = FilePath(root);
  // The lock is taken before loading, so the read, change and write are one step against other
  // Modify calls on this root.
  FileLock lock(path + ".lock");
  if (!lock.ok()) return ERROR_ACCESS_DENIED;
  Key tree;
  LSTATUS st = Load(root, tree);
  if (st != ERROR_SUCCESS) return st;
  st = change(tree);
  if (st != ERROR_SUCCESS) return st;
  // A failed write leaves the old file in place, since WriteReplace renames only after a complete
  // write.
  return WriteReplace(path, Serialize(tree)) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

}  // namespace plat::reg
