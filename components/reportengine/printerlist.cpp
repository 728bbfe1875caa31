#include "printerlist.h"

#include <algorithm>
#include <cstring>

#include "winspool.h"

namespace reportengine {
namespace {

// The ANSI form of a printer's name; false when the code page cannot hold every character of it.
bool AnsiName(const char16_t* wide, std::string* ansi) {
  size_t len = std::char_traits<char16_t>::length(wide);
  if (len == 0) return false;
  BOOL lossy = FALSE;
  int n = WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(len), nullptr, 0, nullptr, &lossy);
  if (n <= 0 || lossy) return false;
  ansi->assign(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(len), ansi->data(), n, nullptr, nullptr);
  return true;
}

// The printers are read by their own (wide) names. One whose name the ANSI code page cannot hold
// is left out: the print facility is handed the name in that code page, and there it would have
// "?" in place of the character, which names no printer (or another one).
HRESULT Enumerate(DWORD flags, std::vector<EnginePrinter>& printers) {
  DWORD needed = 0, returned = 0;
  std::vector<BYTE> buffer;
  // The list can grow between the two calls: ask again until it fits.
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (EnumPrintersW(flags, nullptr, 5, buffer.empty() ? nullptr : buffer.data(),
                      static_cast<DWORD>(buffer.size()), &needed, &returned)) {
      auto* info = reinterpret_cast<PRINTER_INFO_5W*>(buffer.data());
      for (DWORD i = 0; i < returned; ++i) {
        EnginePrinter p;
        if (!info[i].pPrinterName || !AnsiName(info[i].pPrinterName, &p.name)) continue;
        p.wide = info[i].pPrinterName;
        printers.push_back(std::move(p));
      }
      return S_OK;
    }
    DWORD error = GetLastError();
    if (error != ERROR_INSUFFICIENT_BUFFER) return HRESULT_FROM_WIN32(error);
    buffer.assign(needed, 0);
  }
  return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
}

// Bin numbers and names come from two calls; a driver that reports fewer names than numbers
// (or the reverse) gets bins only for the positions both cover.
void ReadBins(EnginePrinter& printer) {
  const char* name = printer.name.c_str();
  int count = DeviceCapabilitiesA(name, "", DC_BINS, nullptr, nullptr);
  if (count <= 0) return;
  std::vector<WORD> numbers(static_cast<size_t>(count));
  int got_numbers =
      DeviceCapabilitiesA(name, "", DC_BINS, reinterpret_cast<LPSTR>(numbers.data()), nullptr);
  int name_count = DeviceCapabilitiesA(name, "", DC_BINNAMES, nullptr, nullptr);
  if (name_count <= 0) name_count = 0;
  std::vector<char> names(static_cast<size_t>(name_count) * CCHBINNAME + 1, 0);
  int got_names = name_count ? DeviceCapabilitiesA(name, "", DC_BINNAMES, names.data(), nullptr)
                             : 0;
  int usable = std::min({count, got_numbers, name_count, got_names});
  for (int k = 0; k < usable; ++k) {
    const char* field = names.data() + static_cast<size_t>(k) * CCHBINNAME;
    PrinterBin bin;
    bin.number = static_cast<short>(numbers[static_cast<size_t>(k)]);
    bin.name.assign(field, strnlen(field, CCHBINNAME));
    printer.bins.push_back(std::move(bin));
  }
}

char16_t Fold(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

}  // namespace

HRESULT LoadPrinters(std::vector<EnginePrinter>& printers) {
  printers.clear();
  HRESULT hr = Enumerate(PRINTER_ENUM_LOCAL, printers);
  if (SUCCEEDED(hr)) hr = Enumerate(PRINTER_ENUM_CONNECTIONS, printers);
  if (FAILED(hr)) {
    printers.clear();
    return hr;
  }
  for (auto& p : printers) {
    ReadBins(p);
    if (!p.bins.empty()) p.default_source = p.bins.front().number;
  }
  return S_OK;
}

int FindPrinter(const std::vector<EnginePrinter>& printers, const std::u16string& name) {
  for (size_t i = 0; i < printers.size(); ++i) {
    const std::u16string& candidate = printers[i].wide;
    if (candidate.size() == name.size() &&
        std::equal(candidate.begin(), candidate.end(), name.begin(),
                   [](char16_t a, char16_t b) { return Fold(a) == Fold(b); }))
      return static_cast<int>(i);
  }
  return -1;
}

const PrinterBin* SelectedBin(const EnginePrinter& printer, short value) {
  for (const auto& bin : printer.bins)
    if (bin.number == value) return &bin;
  if (value >= 0 && static_cast<size_t>(value) < printer.bins.size())
    return &printer.bins[static_cast<size_t>(value)];
  return nullptr;
}

short BinToPrint(const EnginePrinter& printer) {
  const PrinterBin* bin = SelectedBin(printer, printer.default_source);
  if (bin) return bin->number;
  return printer.default_source == kNoSource ? 0 : printer.default_source;
}

std::u16string AnsiToWide(const std::string& text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return {};
  std::u16string wide(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                      wide.data(), n);
  return wide;
}

std::string WideToAnsi(const char16_t* text, size_t count) {
  if (!text || count == 0) return {};
  int n = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(count), nullptr, 0, nullptr,
                              nullptr);
  if (n <= 0) return {};
  std::string ansi(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(count), ansi.data(), n, nullptr, nullptr);
  return ansi;
}

}  // namespace reportengine
