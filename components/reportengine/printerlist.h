// The engine's printers: the print facility's list as the engine first found it, each with its
// bins and the settings that callers put on it.
#pragma once

#include <string>
#include <vector>

#include "objbase.h"
#include "windows.h"

namespace reportengine {

struct PrinterBin {
  short number = 0;  // as DeviceCapabilitiesA(DC_BINS) gives it
  std::string name;  // ANSI code page, at most CCHBINNAME bytes
};

struct EnginePrinter {
  std::string name;      // ANSI code page, converted exactly
  std::u16string wide;   // the same name for callers and comparisons
  std::vector<PrinterBin> bins;
  short default_source = 0;
  LONG duplex = 1;       // DMDUP_SIMPLEX
  LONG orientation = 1;  // DMORIENT_PORTRAIT
};

// Local printers, then connections, with their bins; a printer whose name the ANSI code page
// cannot hold is left out (the print facility takes names in that code page). S_OK, or the
// spooler's failure as an HRESULT (the list is then left empty): HRESULT_FROM_WIN32 of
// RPC_S_SERVER_UNAVAILABLE when the print server did not answer.
HRESULT LoadPrinters(std::vector<EnginePrinter>& printers);

// Index of the first printer whose name equals `name` without regard to the case of its
// letters, or -1.
int FindPrinter(const std::vector<EnginePrinter>& printers, const std::u16string& name);

// DefaultSource for "no tray": the printer's own default bin, as 0 is where 0 is no bin.
constexpr short kNoSource = -1;

// The bin that `value` selects on `printer` (a bin number first, else a position), or null.
const PrinterBin* SelectedBin(const EnginePrinter& printer, short value);

// The bin number the print facility gets for the printer's DefaultSource: the selected bin's,
// 0 (the printer's own default) for kNoSource, else the value as it is.
short BinToPrint(const EnginePrinter& printer);

// ANSI code page text <-> UTF-16, as the spooler's names and the callers' BSTRs meet.
std::u16string AnsiToWide(const std::string& text);
std::string WideToAnsi(const char16_t* text, size_t count);

}  // namespace reportengine
