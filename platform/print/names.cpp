// Text conversions between the callers' ANSI code page and UTF-8, and the name comparison.
#include <cstring>

#include "printers.h"
#include "winbase.h"

namespace plat::print {

namespace {

std::u16string ToWide(UINT cp, const char* s, size_t n) {
  if (n == 0) return {};
  int len = MultiByteToWideChar(cp, 0, s, static_cast<int>(n), nullptr, 0);
  if (len <= 0) return {};
  std::u16string w(static_cast<size_t>(len), u'\0');
  MultiByteToWideChar(cp, 0, s, static_cast<int>(n), w.data(), len);
  return w;
}

std::string FromWide(UINT cp, const std::u16string& w) {
  if (w.empty()) return {};
  int len = WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                                nullptr);
  if (len <= 0) return {};
  std::string s(static_cast<size_t>(len), '\0');
  WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), s.data(), len, nullptr, nullptr);
  return s;
}

bool IsLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

unsigned char Fold(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

}  // namespace

std::string AnsiToUtf8(const char* ansi) {
  if (!ansi) return {};
  return FromWide(CP_UTF8, ToWide(CP_ACP, ansi, std::strlen(ansi)));
}

std::string Utf8ToAnsi(const std::string& utf8) {
  return FromWide(CP_ACP, ToWide(CP_UTF8, utf8.data(), utf8.size()));
}

bool AnsiEqualNoCase(const char* a, const char* b) {
  const auto* p = reinterpret_cast<const unsigned char*>(a);
  const auto* q = reinterpret_cast<const unsigned char*>(b);
  while (*p && *q) {
    if (IsLead(*p)) {
      if (p[0] != q[0]) return false;
      if (!p[1]) return !q[1];
      if (p[1] != q[1]) return false;
      p += 2;
      q += 2;
      continue;
    }
    if (Fold(*p) != Fold(*q)) return false;
    ++p;
    ++q;
  }
  return *p == *q;
}

std::string AnsiCut(const std::string& ansi, size_t size) {
  size_t i = 0;
  while (i < ansi.size()) {
    size_t step = IsLead(static_cast<unsigned char>(ansi[i])) && i + 1 < ansi.size() ? 2 : 1;
    if (i + step > size) break;
    i += step;
  }
  return ansi.substr(0, i);
}

Lookup FindPrinter(Backend& backend, const char* ansi_name, Printer* out) {
  if (!ansi_name || !*ansi_name) return Lookup::kNoPrinter;
  std::vector<Printer> all;
  if (!backend.List(&all)) return Lookup::kFailed;
  const Printer* folded = nullptr;
  for (const Printer& p : all) {
    std::string ansi = Utf8ToAnsi(p.name);
    if (ansi == ansi_name) {
      *out = p;
      return Lookup::kFound;
    }
    if (!folded && AnsiEqualNoCase(ansi.c_str(), ansi_name)) folded = &p;
  }
  if (!folded) return Lookup::kNoPrinter;
  *out = *folded;
  return Lookup::kFound;
}

}  // namespace plat::print
