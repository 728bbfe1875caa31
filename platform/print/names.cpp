// Text conversions between the callers' code pages and UTF-8, and finding a printer by its name.
#include <cstring>

#include "printers.h"
#include "winbase.h"

namespace plat::print {

namespace {

// MB_ERR_INVALID_CHARS in `flags` turns a text with bytes that are no text of `cp` into "".
std::u16string ToWide(UINT cp, const char* s, size_t n, DWORD flags = 0) {
  // Returns "" for an empty input without calling the converter, and also when the sizing call
  // gives 0, whether from a failure or from bad bytes under MB_ERR_INVALID_CHARS.
  if (n == 0) return {};
  // The first call, with a null buffer, only measures; the second fills exactly `len` UTF-16
  // units. The input is taken by its length, so no terminator is copied.
  int len = MultiByteToWideChar(cp, flags, s, static_cast<int>(n), nullptr, 0);
  if (len <= 0) return {};
  std::u16string w(static_cast<size_t>(len), u'\0');
  MultiByteToWideChar(cp, flags, s, static_cast<int>(n), w.data(), len);
  return w;
}

// Works like ToWide in the other direction. No default character is passed, so the code page's own
// replacement stands in for what `cp` cannot hold.
std::string FromWide(UINT cp, const std::u16string& w) {
  if (w.empty()) return {};
  int len = WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                                nullptr);
  if (len <= 0) return {};
  std::string s(static_cast<size_t>(len), '\0');
  WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), s.data(), len, nullptr, nullptr);
  return s;
}

// Bytes in these two ranges count as the first byte of a two-byte character; AnsiCut uses this to
// keep such a pair whole.
bool IsLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

char Fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Compares byte by byte on UTF-8. A multibyte character's bytes are all 0x80 or above, so Fold
// leaves them as they are and they must match exactly; folding never changes length, so unequal
// sizes can never match.
bool Utf8EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

// `name` (UTF-8) among the back end's printers.
Lookup FindByName(Backend& backend, const std::string& name, Printer* out) {
  // An empty name answers kNoPrinter without asking the back end.
  if (name.empty()) return Lookup::kNoPrinter;
  std::vector<Printer> all;
  if (!backend.List(&all)) return Lookup::kNoServer;
  // An exact match anywhere in the list wins; otherwise the first folded match in list order does.
  // Asking for "laser" with "LASER" listed before "Laser" gives "LASER".
  const Printer* folded = nullptr;
  for (const Printer& p : all) {
    if (p.name == name) {
      *out = p;
      return Lookup::kFound;
    }
    if (!folded && Utf8EqualNoCase(p.name, name)) folded = &p;
  }
  if (!folded) return Lookup::kNoPrinter;
  *out = *folded;
  return Lookup::kFound;
}

}  // namespace

std::string AnsiToUtf8(const char* ansi) {
  if (!ansi) return {};
  return FromWide(CP_UTF8, ToWide(CP_ACP, ansi, std::strlen(ansi)));
}

std::string Utf8ToAnsi(const std::string& utf8) {
  return FromWide(CP_ACP, ToWide(CP_UTF8, utf8.data(), utf8.size()));
}

// Steps whole characters until the next one would pass `size`. For "A", 0x82, 0xA0, "B" with size
// 2: "A" takes i to 1, the pair would reach 3, so the result is "A". A lead byte at the very end
// counts as one byte.
std::string AnsiCut(const std::string& ansi, size_t size) {
  size_t i = 0;
  while (i < ansi.size()) {
    size_t step = IsLead(static_cast<unsigned char>(ansi[i])) && i + 1 < ansi.size() ? 2 : 1;
    if (i + step > size) break;
    i += step;
  }
  return ansi.substr(0, i);
}

std::u16string Utf8ToWide(const std::string& utf8) { return ToWide(CP_UTF8, utf8.data(), utf8.size()); }

Lookup FindPrinter(Backend& backend, const char* ansi_name, Printer* out) {
  if (!ansi_name) return Lookup::kNoPrinter;
  // Bytes that are no text of the ANSI code page turn into "", which FindByName answers as
  // kNoPrinter without listing printers.
  return FindByName(backend, FromWide(CP_UTF8, ToWide(CP_ACP, ansi_name, std::strlen(ansi_name), MB_ERR_INVALID_CHARS)),
                    out);
}

Lookup FindPrinter(Backend& backend, const WCHAR* wide_name, Printer* out) {
  if (!wide_name) return Lookup::kNoPrinter;
  return FindByName(backend, FromWide(CP_UTF8, wide_name), out);
}

}  // namespace plat::print
