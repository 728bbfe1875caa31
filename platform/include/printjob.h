// The layer's one print call, beyond the spooler names of winspool.h: a PDF document to a
// printer with a bin, duplex and orientation, titled as the caller says.
#pragma once

#include <cstddef>
#include <string>

namespace plat {

enum class PrintBackend { Cups, Embedded };

// The back end in use: VS_PLAT_PRINT=cups or =embedded chooses; unset, CUPS when a CUPS server
// answers (CUPS_SERVER honoured), else the embedded printer set.
PrintBackend CurrentPrintBackend();

// The embedded printer set's folder (under the root folder; VS_PLAT_PRINTERS overrides).
std::string EmbeddedPrinterFolder();

struct PrintSettings {
  short bin = 0;          // a number DeviceCapabilitiesA(DC_BINS) gave for this printer; 0 = default
  short duplex = 1;       // DMDUP_*
  short orientation = 1;  // DMORIENT_*
  int pages = 0;          // the document's page count, for the record
};

// Results of PrintDocument.
enum PrintResult {
  PRINT_OK = 0,
  PRINT_E_NOPRINTER = -1,  // no such printer
  PRINT_E_BADBIN = -2,     // the bin is not one of the printer's
  PRINT_E_SPOOL = -3,      // the back end refused or failed the job
  PRINT_E_ARG = -4,        // empty document, bad duplex or orientation value
};

// Prints `size` bytes of PDF on `printer` (ANSI code page name, as EnumPrintersA gave it);
// `title` (ANSI) names the job. Returns a PrintResult.
int PrintDocument(const char* printer, const void* pdf, size_t size, const PrintSettings& settings,
                  const char* title);

}  // namespace plat
