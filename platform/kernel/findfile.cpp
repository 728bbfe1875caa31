// FindFirstFileA / FindNextFileA / FindClose: a folder listing filtered by a Windows wildcard.
//
// The matcher works on characters, not bytes: a Shift-JIS double-byte character is one
// character for '?', and only single-byte ASCII letters are compared without regard to case
// (a trail byte that happens to be a letter is part of its character). Windows turns the
// pattern into its "DOS" form before matching, which gives the behaviours callers count on:
// "*.*" matches names without a dot, "*." matches only names without a dot, and '?' also
// matches nothing at the end of a name or before a dot.
//
// The pattern is code-page text; the folder is read in the file system's names (UTF-8), and
// each entry is matched and handed out as code-page text. An entry whose name the code page
// cannot hold is left out: given with "?" in its place, its name would open another file.
#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fileobjects.h"
#include "platform.h"

namespace {

// Pattern tokens beyond the 16-bit character codes.
constexpr uint32_t kStar = 0x10000;     // '*': any run of characters
constexpr uint32_t kDosStar = 0x10001;  // '*' before '.': any run up to the name's last dot
constexpr uint32_t kDosQm = 0x10002;    // '?': one character, or none at a dot or the end
constexpr uint32_t kDosDot = 0x10003;   // '.' before a wildcard or at the end: a dot, or the end

bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Splits 932 text into characters: a single byte, or lead byte << 8 | trail byte. ASCII
// letters are folded to upper case.
std::vector<uint32_t> Characters(const std::string& text) {
  std::vector<uint32_t> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if (IsLeadByte(b) && i + 1 < text.size()) {
      out.push_back(static_cast<uint32_t>(b) << 8 | static_cast<unsigned char>(text[++i]));
    } else {
      out.push_back(b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b);
    }
  }
  return out;
}

std::vector<uint32_t> CompilePattern(const std::string& pattern) {
  if (pattern == "*.*") return {kStar};
  std::vector<uint32_t> chars = Characters(pattern);
  std::vector<uint32_t> out(chars.size());
  for (size_t i = 0; i < chars.size(); ++i) {
    uint32_t next = i + 1 < chars.size() ? chars[i + 1] : 0;
    if (chars[i] == '?') {
      out[i] = kDosQm;
    } else if (chars[i] == '*') {
      out[i] = next == '.' ? kDosStar : kStar;
    } else if (chars[i] == '.' && (next == '?' || next == '*' || next == 0)) {
      out[i] = kDosDot;
    } else {
      out[i] = chars[i];
    }
  }
  return out;
}

class Matcher {
 public:
  Matcher(const std::vector<uint32_t>& pattern, const std::vector<uint32_t>& name)
      : p_(pattern), n_(name), memo_((p_.size() + 1) * (n_.size() + 1), kUnknown) {
    last_dot_ = n_.size();
    for (size_t i = n_.size(); i-- > 0;) {
      if (n_[i] == '.') {
        last_dot_ = i;
        break;
      }
    }
  }
  bool Run() { return Match(0, 0); }

 private:
  static constexpr signed char kUnknown = -1;

  bool Match(size_t p, size_t n) {
    signed char& slot = memo_[p * (n_.size() + 1) + n];
    if (slot == kUnknown) slot = Compute(p, n) ? 1 : 0;
    return slot == 1;
  }

  bool Compute(size_t p, size_t n) {
    if (p == p_.size()) return n == n_.size();
    const bool at_end = n == n_.size();
    switch (p_[p]) {
      case kStar:
        return Match(p + 1, n) || (!at_end && Match(p, n + 1));
      case kDosStar:
        // May take any character except the name's last dot.
        return Match(p + 1, n) || (!at_end && n != last_dot_ && Match(p, n + 1));
      case kDosQm:
        if (at_end || n_[n] == '.') return Match(p + 1, n);
        return Match(p + 1, n + 1);
      case kDosDot:
        if (at_end) return Match(p + 1, n);
        return n_[n] == '.' && Match(p + 1, n + 1);
      default:
        return !at_end && n_[n] == p_[p] && Match(p + 1, n + 1);
    }
  }

  const std::vector<uint32_t>& p_;
  const std::vector<uint32_t>& n_;
  std::vector<signed char> memo_;
  size_t last_dot_;
};

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// Upper-cased byte order, "." and ".." first: the order in which NTFS lists a folder, close
// enough for callers that take "the order of the listing".
bool ListingOrder(const std::string& a, const std::string& b) {
  auto rank = [](const std::string& s) { return s == "." ? 0 : s == ".." ? 1 : 2; };
  if (rank(a) != rank(b)) return rank(a) < rank(b);
  auto up = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [&](char x, char y) { return up(x) < up(y); });
}

class FindObject : public plat::KernelObject {
 public:
  // An entry: its name in the file system and as code-page text.
  struct Entry {
    std::string disk;
    std::string ansi;
  };

  FindObject(std::string folder, std::vector<Entry> entries)
      : folder_(std::move(folder)), entries_(std::move(entries)) {}

  // Fills `data` with the next entry that still exists; false when none is left. Entries are
  // read when they are handed out, so one removed meanwhile is skipped.
  bool Next(LPWIN32_FIND_DATAA data) {
    while (next_ < entries_.size()) {
      const Entry& e = entries_[next_++];
      std::string full = folder_.empty() ? e.disk : folder_ + e.disk;
      struct stat st;
      if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) continue;
      std::memset(data, 0, sizeof *data);
      data->dwFileAttributes = plat::AttributesFromStat(st, e.disk);
      data->ftCreationTime = plat::FileTimeFromTimespec(st.st_ctim);
      data->ftLastAccessTime = plat::FileTimeFromTimespec(st.st_atim);
      data->ftLastWriteTime = plat::FileTimeFromTimespec(st.st_mtim);
      if (!S_ISDIR(st.st_mode)) {
        auto size = static_cast<uint64_t>(st.st_size);
        data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
        data->nFileSizeLow = static_cast<DWORD>(size);
      }
      std::memcpy(data->cFileName, e.ansi.c_str(), e.ansi.size() + 1);
      return true;
    }
    return false;
  }

 private:
  std::string folder_;  // in the file system's names, with its trailing '/', or empty for the current folder
  std::vector<Entry> entries_;
  size_t next_ = 0;
};

}  // namespace

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  if (!pattern || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string full;
  if (!plat::DiskPath(pattern, &full)) return INVALID_HANDLE_VALUE;
  // '/' is never the trail byte of a double-byte character, so both forms split alike.
  std::string ansi(pattern);
  std::string::size_type slash = full.find_last_of('/');
  std::string folder = slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
  std::string last = slash == std::string::npos ? full : full.substr(slash + 1);
  std::string::size_type ansi_slash = ansi.find_last_of('/');
  std::string ansi_last = ansi_slash == std::string::npos ? ansi : ansi.substr(ansi_slash + 1);
  if (last.empty()) {
    // "folder/" names no entry; Windows says "file not found" when the folder exists.
    struct stat st;
    SetLastError(folder.empty() || stat(folder.c_str(), &st) == 0 ? ERROR_FILE_NOT_FOUND
                                                                   : ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }

  std::vector<FindObject::Entry> entries;
  if (!HasWildcard(ansi_last)) {
    // One exact entry (a folder counts too).
    struct stat st;
    if (lstat(full.c_str(), &st) != 0) {
      plat::SetErrorFromErrno(errno, full.c_str());
      return INVALID_HANDLE_VALUE;
    }
    if (ansi_last.size() < MAX_PATH) entries.push_back({last, ansi_last});
  } else {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) {
      int err = errno;
      SetLastError(err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND : plat::ErrorFromErrno(err));
      return INVALID_HANDLE_VALUE;
    }
    std::vector<uint32_t> compiled = CompilePattern(ansi_last);
    while (struct dirent* e = readdir(dir)) {
      std::optional<std::string> name = plat::FsNameToAnsi(e->d_name);
      if (!name || name->size() >= MAX_PATH) continue;  // no code-page name, or none that fits cFileName
      std::vector<uint32_t> chars = Characters(*name);
      if (Matcher(compiled, chars).Run()) entries.push_back({e->d_name, std::move(*name)});
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const FindObject::Entry& a, const FindObject::Entry& b) { return ListingOrder(a.ansi, b.ansi); });
  }

  auto find = std::make_shared<FindObject>(folder, std::move(entries));
  if (!find->Next(data)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_SUCCESS);
  return plat::NewHandle(find);
}

BOOL FindNextFileA(HANDLE h, LPWIN32_FIND_DATAA data) {
  auto find = plat::HandleAs<FindObject>(h);
  if (!find || !data) {
    SetLastError(find ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!find->Next(data)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

BOOL FindClose(HANDLE h) {
  if (!plat::HandleAs<FindObject>(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return CloseHandle(h);
}
