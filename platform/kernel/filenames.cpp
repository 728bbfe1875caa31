// File names between the system's narrow text and the file system.
//
// The system names files in the ANSI code page, as Windows programs do; the file system here
// names them in UTF-8, as every other program on the desktop does. The two conversions are
// exact or fail. A lossy one would name another file: "dl?.zip" for every character the code
// page lacks, or a name that a person cannot find by typing it. A code-page text is decoded
// character by character, so the 0x5C trail byte of a character such as ソ (83 5C) never
// becomes a separator or ends a name.
#include <cstring>

#include "codepages.h"
#include "fileobjects.h"
#include "platform.h"

namespace plat {

namespace {

// Runs a conversion loop twice: once to count what it writes, then into a buffer of that size.
template <class T, class Loop>
std::optional<std::basic_string<T>> Convert(Loop loop) {
  Output<T> count(nullptr, 0);
  if (loop(count) != ConvResult::kDone) return std::nullopt;
  std::basic_string<T> out(count.used(), T());
  Output<T> fill(out.data(), out.size());
  loop(fill);
  return out;
}

}  // namespace

std::optional<std::string> AnsiToFsName(std::string_view ansi) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(ansi.data());
  auto wide = Convert<WCHAR>([&](Output<WCHAR>& o) { return Cp932ToWide(bytes, ansi.size(), true, o); });
  if (!wide) return std::nullopt;
  return Convert<char>([&](Output<char>& o) { return WideToUtf8(wide->data(), wide->size(), o); });
}

std::optional<std::string> FsNameToAnsi(std::string_view fs) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(fs.data());
  // A name that is no UTF-8 (written by a program of another encoding) has no characters to
  // convert: it is no name the system could address.
  auto wide = Convert<WCHAR>([&](Output<WCHAR>& o) { return Utf8ToWide(bytes, fs.size(), true, o); });
  if (!wide) return std::nullopt;
  const char def = '?';
  bool lossy = false;
  auto ansi = Convert<char>([&](Output<char>& o) { return WideToCp932(wide->data(), wide->size(), &def, 1, &lossy, o); });
  if (lossy) return std::nullopt;
  return ansi;
}

bool DiskPath(const char* ansi, std::string* disk) {
  if (!ansi || !*ansi) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  std::optional<std::string> name = AnsiToFsName(ansi);
  if (!name) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  *disk = std::move(*name);
  return true;
}

DWORD PutAnsiPath(const std::string& disk, DWORD size, LPSTR buf) {
  std::optional<std::string> text = FsNameToAnsi(disk);
  if (!text) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (!buf || size < text->size() + 1) return static_cast<DWORD>(text->size() + 1);
  std::memcpy(buf, text->c_str(), text->size() + 1);
  return static_cast<DWORD>(text->size());
}

}  // namespace plat
