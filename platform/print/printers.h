// Internal to the print facility: what a back end answers, and the texts' conversions between
// the callers' ANSI code page and the UTF-8 that CUPS and the embedded set keep.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "windows.h"

namespace plat::print {

struct Printer {
  std::string id;      // the back end's own key: a CUPS queue name, an embedded description's stem
  std::string name;    // UTF-8
  bool connection = false;
  std::string server;  // a connection's server, for PRINTER_INFO_4 (may be empty)
  std::string port;    // PRINTER_INFO_5's port text
};

struct Bin {
  WORD number = 0;
  std::string name;     // UTF-8, as DC_BINNAMES shows it
  std::string option;   // CUPS: the job option that picks it, "InputSlot" or "media-source"
  std::string keyword;  // CUPS: that option's value
};

struct Job {
  const void* pdf = nullptr;
  size_t size = 0;
  short duplex = 1;
  short orientation = 1;
  int pages = 0;
  std::string title;  // UTF-8
};

// kNoServer: the back end's server could not be reached, or fell silent before it answered.
enum class Lookup { kFound, kNoPrinter, kFailed, kNoServer };

class Backend {
 public:
  virtual ~Backend() = default;
  // All printers, in a stable order; false when the back end cannot be read.
  virtual bool List(std::vector<Printer>* out) = 0;
  virtual Lookup Bins(const Printer& printer, std::vector<Bin>* out) = 0;
  // `bin` is null for the printer's default bin. Returns a plat::PrintResult.
  virtual int Print(const Printer& printer, const Bin* bin, const Job& job) = 0;
};

// The back end that CurrentPrintBackend() names.
Backend& CurrentBackend();
Backend& CupsBackend();
Backend& EmbeddedBackend();

// Keeps why the calling thread's call of the facility failed (UTF-8) for TakePrintError. Each
// call that can reach a back end forgets the earlier reason first.
void SetPrintError(const std::string& utf8);
void ForgetPrintError();

// True when the CUPS server that CUPS_SERVER (or the client's own setting) names answers.
bool CupsAnswers();

// The printer the caller names in the ANSI code page: an exact match first, else one that
// differs only in the case of single-byte letters (as printer names compare on Windows).
Lookup FindPrinter(Backend& backend, const char* ansi_name, Printer* out);

// Conversions; characters the target cannot hold become "?" (ANSI) or U+FFFD (UTF-8).
std::string AnsiToUtf8(const char* ansi);
std::string Utf8ToAnsi(const std::string& utf8);

// Compares ANSI texts folding single-byte letters only; a double-byte character's bytes are
// compared as they are. True when equal.
bool AnsiEqualNoCase(const char* a, const char* b);

// `ansi` cut to at most `size` bytes before a character that does not fit whole.
std::string AnsiCut(const std::string& ansi, size_t size);

}  // namespace plat::print
