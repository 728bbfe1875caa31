// The registrar: parses a registry script whole, then writes or removes what it names.
// Replacements are made inside each word after it has been read, so a replaced text (a path
// with a quote or a brace in it) can never change the script's structure.
#include "registrar.h"

#include <cctype>
#include <cstdlib>
#include <memory>
#include <vector>

#include "comobj.h"
#include "winreg.h"

namespace plat {

namespace {

// One token; quoted is set both for '...' text and for every word that went through replacement,
// so such words never match braces, '=' or keywords.
struct Word {
  std::string text;
  bool quoted = false;
  int line = 0;
};

// The d text is checked when parsed but converted only when written.
struct ScriptValue {
  char type = 0;  // 's', 'd', 'b'; 0 none
  std::string text;
};

// One key of the script; remove is the Delete flag, and values keep script order, duplicates
// included.
struct Node {
  std::string name;
  bool no_remove = false, force_remove = false, remove = false;
  ScriptValue def;
  std::vector<std::pair<std::string, ScriptValue>> values;  // "val" entries
  std::vector<Node> children;
};

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

class Parser {
 public:
  // Tokenizing happens here; an error is stored and reported by ParseAll.
  Parser(std::string_view text, const std::map<std::string, std::string>& repl) : repl_(repl) {
    Tokenize(text);
  }

  // Each root is a name followed by a braced body; parsing stops at the first error, leaving roots
  // partly filled.
  bool ParseAll(std::vector<Node>& roots) {
    if (!error_.empty()) return false;
    while (pos_ < words_.size()) {
      Node root;
      if (!Name(root.name)) return false;
      if (!Expect("{")) return false;
      if (!Body(root)) return false;
      roots.push_back(std::move(root));
    }
    return true;
  }
  const std::string& error() const { return error_; }

 private:
  void Tokenize(std::string_view t) {
    int line = 1;
    size_t i = 0;
    while (i < t.size()) {
      char c = t[i];
      if (c == '\n') ++line;
      // NUL bytes are skipped like whitespace.
      if (std::isspace(static_cast<unsigned char>(c)) || c == '\0') {
        ++i;
        continue;
      }
      Word w;
      w.line = line;
      if (c == '\'') {
        w.quoted = true;
        ++i;
        bool closed = false;
        while (i < t.size()) {
          if (t[i] == '\'') {
            // Two quotes in a row inside quoted text stand for one: 'it''s' reads as it's.
            if (i + 1 < t.size() && t[i + 1] == '\'') {
              w.text += '\'';
              i += 2;
              continue;
            }
            ++i;
            closed = true;
            break;
          }
          if (t[i] == '\n') ++line;
          w.text += t[i++];
        }
        if (!closed) {
          error_ = "unterminated quoted text at line " + std::to_string(w.line);
          return;
        }
      } else {
        while (i < t.size() && !std::isspace(static_cast<unsigned char>(t[i])) && t[i] != '\'') w.text += t[i++];
      }
      if (!Replace(w)) return;
      words_.push_back(std::move(w));
    }
  }

  bool Replace(Word& w) {
    // % is replaced in quoted words as well as bare ones.
    if (w.text.find('%') == std::string::npos) return true;
    std::string out;
    for (size_t i = 0; i < w.text.size(); ++i) {
      if (w.text[i] != '%') {
        out += w.text[i];
        continue;
      }
      // %KEY% becomes its value, looked up in upper case, and %% becomes one percent: with MODULE
      // set to C:\a, %module%\x gives C:\a\x.
      size_t end = w.text.find('%', i + 1);
      if (end == std::string::npos) {
        error_ = "unmatched % at line " + std::to_string(w.line);
        return false;
      }
      std::string key = w.text.substr(i + 1, end - i - 1);
      if (key.empty()) {
        out += '%';
      } else {
        auto it = repl_.find(Upper(key));
        if (it == repl_.end()) {
          error_ = "no replacement for %" + key + "% at line " + std::to_string(w.line);
          return false;
        }
        out += it->second;
      }
      // i moves past the closing %, so a value's own text is never scanned for further %.
      i = end;
    }
    w.text = out;
    w.quoted = true;  // a replaced word is always text, never syntax
    return true;
  }

  bool Is(const char* s) const {
    return pos_ < words_.size() && !words_[pos_].quoted && words_[pos_].text == s;
  }
  bool IsKeyword(const char* s) const {
    return pos_ < words_.size() && !words_[pos_].quoted && Upper(words_[pos_].text) == Upper(s);
  }
  bool Fail(const std::string& what) {
    // Reports the line of the word where parsing stopped, or of the last word when input ran out.
    int line = pos_ < words_.size() ? words_[pos_].line : (words_.empty() ? 0 : words_.back().line);
    error_ = what + " at line " + std::to_string(line);
    return false;
  }
  bool Expect(const char* s) {
    if (!Is(s)) return Fail(std::string("expected '") + s + "'");
    ++pos_;
    return true;
  }
  bool Name(std::string& out) {
    if (pos_ >= words_.size()) return Fail("expected a name");
    const Word& w = words_[pos_];
    // Any quoted word is a name, even '{'.
    if (!w.quoted && (w.text == "{" || w.text == "}" || w.text == "=")) return Fail("expected a name");
    out = w.text;
    ++pos_;
    return true;
  }
  bool Value(ScriptValue& v) {
    if (pos_ >= words_.size()) return Fail("expected a value type");
    std::string t = Upper(words_[pos_].text);
    // Type letters match in either case and are stored lower case.
    if (words_[pos_].quoted || (t != "S" && t != "D" && t != "B")) return Fail("expected s, d or b");
    v.type = char(std::tolower(t[0]));
    ++pos_;
    if (pos_ >= words_.size()) return Fail("expected a value");
    v.text = words_[pos_++].text;
    if (v.type == 'd') {
      char* end = nullptr;
      // Base 0 takes decimal, 0x hex and leading-0 octal, and the whole text must be consumed:
      // "0x10" passes, "12a" fails.
      std::strtoul(v.text.c_str(), &end, 0);
      if (v.text.empty() || *end) return Fail("bad number '" + v.text + "'");
    }
    return true;
  }
  // Entries up to the closing brace.
  bool Body(Node& parent) {
    // Is("}") is false at the end of input, so the end is caught inside the loop.
    while (!Is("}")) {
      if (pos_ >= words_.size()) return Fail("expected '}'");
      if (IsKeyword("val")) {
        ++pos_;
        std::pair<std::string, ScriptValue> v;
        if (!Name(v.first) || !Expect("=") || !Value(v.second)) return false;
        parent.values.push_back(std::move(v));
        continue;
      }
      Node n;
      for (;;) {
        // The flags may repeat and come in any order before the name.
        if (IsKeyword("NoRemove")) n.no_remove = true;
        else if (IsKeyword("ForceRemove")) n.force_remove = true;
        else if (IsKeyword("Delete")) n.remove = true;
        else break;
        ++pos_;
      }
      if (!Name(n.name)) return false;
      // An optional "= type value" sets the key's default value, and an optional braced body
      // follows it.
      if (Is("=")) {
        ++pos_;
        if (!Value(n.def)) return false;
      }
      if (Is("{")) {
        ++pos_;
        if (!Body(n)) return false;
      }
      parent.children.push_back(std::move(n));
    }
    ++pos_;
    return true;
  }

  // Refers to the Registrar's map, so the Parser lives only inside Run.
  const std::map<std::string, std::string>& repl_;
  std::vector<Word> words_;
  size_t pos_ = 0;
  std::string error_;
};

HRESULT FromWin32(LSTATUS st) { return st == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(st); }

LSTATUS SetScriptValue(HKEY key, const std::string& name, const ScriptValue& v) {
  std::u16string wname = Utf8ToUtf16(name);
  // An empty name addresses the key's default value.
  const WCHAR* n = name.empty() ? nullptr : wname.c_str();
  if (v.type == 's') {
    std::u16string w = Utf8ToUtf16(v.text);
    return RegSetValueExW(key, n, 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()),
                          DWORD((w.size() + 1) * sizeof(WCHAR)));
  }
  if (v.type == 'd') {
    DWORD d = DWORD(std::strtoul(v.text.c_str(), nullptr, 0));
    return RegSetValueExW(key, n, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&d), sizeof d);
  }
  std::string bytes;
  // b text is read as pairs of hex digits: "0A1b" gives bytes 0x0A and 0x1B; an odd last digit is
  // dropped.
  for (size_t i = 0; i + 1 < v.text.size(); i += 2)
    bytes += char(std::strtoul(v.text.substr(i, 2).c_str(), nullptr, 16));
  return RegSetValueExW(key, n, 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()), DWORD(bytes.size()));
}

LSTATUS DeleteTree(HKEY parent, const std::string& name) {
  // RegDeleteTree speaks the code page; names of the scripts are ASCII.
  LSTATUS st = RegDeleteTreeA(parent, name.c_str());
  // A missing key counts as removed.
  return st == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : st;
}

// Delete only removes; ForceRemove removes the whole key and then recreates it; the default value
// and values are written before children, and the first failure stops the walk.
HRESULT RegisterNode(HKEY parent, const Node& n) {
  if (n.remove) return FromWin32(DeleteTree(parent, n.name));
  if (n.force_remove) {
    LSTATUS st = DeleteTree(parent, n.name);
    if (st != ERROR_SUCCESS) return FromWin32(st);
  }
  HKEY key;
  std::u16string w = Utf8ToUtf16(n.name);
  LSTATUS st = RegCreateKeyExW(parent, w.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (st != ERROR_SUCCESS) return FromWin32(st);
  HRESULT hr = S_OK;
  if (n.def.type) hr = FromWin32(SetScriptValue(key, "", n.def));
  for (size_t i = 0; SUCCEEDED(hr) && i < n.values.size(); ++i)
    hr = FromWin32(SetScriptValue(key, n.values[i].first, n.values[i].second));
  for (size_t i = 0; SUCCEEDED(hr) && i < n.children.size(); ++i) hr = RegisterNode(key, n.children[i]);
  RegCloseKey(key);
  return hr;
}

// Delete entries are left alone and ForceRemove keys go whole; otherwise children come first, then
// the listed values, then the key itself if it has no subkeys left and is not NoRemove. A missing
// key is S_OK; the first failure is kept while the walk goes on.
HRESULT UnregisterNode(HKEY parent, const Node& n) {
  if (n.remove) return S_OK;
  if (n.force_remove) return FromWin32(DeleteTree(parent, n.name));
  HKEY key;
  std::u16string w = Utf8ToUtf16(n.name);
  if (RegOpenKeyExW(parent, w.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return S_OK;
  HRESULT hr = S_OK;
  for (const Node& c : n.children) {
    HRESULT h = UnregisterNode(key, c);
    if (FAILED(h) && SUCCEEDED(hr)) hr = h;
  }
  for (const auto& v : n.values) RegDeleteValueW(key, Utf8ToUtf16(v.first).c_str());
  DWORD subs = 0;
  RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subs, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr);
  RegCloseKey(key);
  if (!n.no_remove && subs == 0) {
    LSTATUS st = RegDeleteKeyW(parent, w.c_str());
    if (st != ERROR_SUCCESS && st != ERROR_FILE_NOT_FOUND && SUCCEEDED(hr)) hr = FromWin32(st);
  }
  return hr;
}

// The key a script root stands for, and the path under it where the script's keys go.
bool RootKey(const std::string& name, bool per_user, HKEY& key, std::string& prefix) {
  std::string u = Upper(name);
  if (u == "HKCR" || u == "HKEY_CLASSES_ROOT") {
    // HKCR stands for Software\Classes under the per-user or the machine hive.
    key = per_user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    prefix = "Software\\Classes";
    return true;
  }
  prefix.clear();
  if (u == "HKCU" || u == "HKEY_CURRENT_USER") key = HKEY_CURRENT_USER;
  else if (u == "HKLM" || u == "HKEY_LOCAL_MACHINE") key = HKEY_LOCAL_MACHINE;
  else return false;
  return true;
}

thread_local bool t_per_user = false;

}  // namespace

void Registrar::AddReplacement(std::string_view key, std::string_view value) {
  // Keys are stored upper case, so Replace's lookup ignores case.
  replacements_[Upper(std::string(key))] = std::string(value);
}

void Registrar::ClearReplacements() { replacements_.clear(); }

HRESULT Registrar::Register(std::string_view script) { return Run(script, true); }
HRESULT Registrar::Unregister(std::string_view script) { return Run(script, false); }

// The whole script is parsed, and every root checked, before anything is written, so a syntax
// error or an unknown root leaves the registry untouched.
HRESULT Registrar::Run(std::string_view script, bool do_register) {
  last_error_.clear();
  std::vector<Node> roots;
  Parser parser(script, replacements_);
  if (!parser.ParseAll(roots)) {
    last_error_ = parser.error();
    return E_INVALIDARG;
  }
  for (const Node& r : roots) {
    HKEY key;
    std::string prefix;
    if (!RootKey(r.name, per_user_, key, prefix)) {
      last_error_ = "unknown root key " + r.name;
      return E_INVALIDARG;
    }
  }
  HRESULT result = S_OK;
  for (const Node& r : roots) {
    HKEY root;
    std::string prefix;
    RootKey(r.name, per_user_, root, prefix);
    HKEY base = root;
    bool opened = false;
    if (!prefix.empty()) {
      // Registering creates the prefix key; unregistering only opens it.
      LSTATUS st = do_register
          ? RegCreateKeyExA(root, prefix.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &base, nullptr)
          : RegOpenKeyExA(root, prefix.c_str(), 0, KEY_ALL_ACCESS, &base);
      if (st != ERROR_SUCCESS) {
        if (!do_register) continue;  // nothing was ever written there
        last_error_ = "cannot open " + prefix;
        return FromWin32(st);
      }
      opened = true;
    }
    for (const Node& n : r.children) {
      HRESULT hr = do_register ? RegisterNode(base, n) : UnregisterNode(base, n);
      // The first failure's code and message are kept; later failures do not overwrite them.
      if (FAILED(hr) && SUCCEEDED(result)) {
        result = hr;
        last_error_ = std::string(do_register ? "cannot write " : "cannot remove ") + n.name;
      }
      // Registering stops at the first failure, while unregistering goes on with the remaining
      // keys and roots.
      if (FAILED(hr) && do_register) break;
    }
    if (opened) RegCloseKey(base);
    if (FAILED(result) && do_register) break;
  }
  return result;
}

// Sets only the calling thread's flag, which PerUserRegistration reads back.
void SetPerUserRegistration(bool per_user) { t_per_user = per_user; }
bool PerUserRegistration() { return t_per_user; }

}  // namespace plat
