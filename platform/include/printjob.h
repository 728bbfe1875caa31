// The layer's one print call, beyond the spooler names of winspool.h: a PDF document to a
// printer with a bin, duplex and orientation, titled as the caller says. Also what tests and
// tools need to set up the embedded printer set and to read what was printed on it.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace plat {

enum class PrintBackend { Cups, Embedded };

// The back end in use: VS_PLAT_PRINT=cups or =embedded chooses, and a non-empty CUPS_SERVER
// chooses CUPS; a chosen CUPS that does not answer fails the calls (the reason on standard
// error), it is never replaced by the embedded set. Without a choice, CUPS when a CUPS server
// answers, else the embedded printer set (the choice logged on standard error); a server that
// did not answer is asked again after a few seconds.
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
  PRINT_E_ARG = -4,        // empty document or not a PDF, bad duplex or orientation value
};

// Prints `size` bytes of PDF on `printer` (ANSI code page name, as EnumPrintersA gave it; a
// name differing only in the case of its single-byte letters finds the printer too); `title`
// (ANSI, may be null) names the job. Returns a PrintResult.
int PrintDocument(const char* printer, const void* pdf, size_t size, const PrintSettings& settings,
                  const char* title);
// Why the calling thread's last failed PrintDocument, EnumPrintersA or DeviceCapabilitiesA
// failed, when the back end said more than the result does (a CUPS queue that refuses jobs: the
// server's message and the queue's state message; a CUPS server that does not answer: the
// server and its state), in the ANSI code page; empty when it said nothing more. Taking it
// forgets it, and so does each of those calls, so a later failure that never reached the back
// end does not show an earlier reason.
std::string TakePrintError();

// ---- the embedded printer set: setting it up and reading what was printed (texts UTF-8) ----
//
// The set is the folder EmbeddedPrinterFolder(). Each printer is described by one file
// "<stem>.printer"; its jobs go into the folder "<stem>.jobs" beside it. The stem is any file
// name (AddEmbeddedPrinter makes one from the printer's name, keeping letters, digits, "-" and
// "_" and writing every other byte as %XX); the layer never makes a path from a printer name.
//
// Descriptions and job records are UTF-8 text, one "key=value" a line; blank lines and lines
// starting with "#" are skipped. A value runs to the line's end; a backslash in it starts an
// escape: "\\" a backslash, "\n", "\r", "\t", "\xHH" a byte.
//
//   name=経理部 "A"          the printer's name, required (any text)
//   kind=local               local (the default) or connection
//   server=srv01             a connection's server, optional
//   port=EMBEDDED:           the port shown at level 5, optional
//   bin=256 上段             a bin: its number (1..32767, unique in the printer), a blank, its
//   bin=257 Lower            name; DC_BINS and DC_BINNAMES list the bins in this order
//
// A description with an unknown key or a bad value is left out, with the reason on stderr; of
// two descriptions of one name the first in file-name order counts.
//
// Job N of a printer is "job-NNNNNN.pdf" (the document as given) and "job-NNNNNN.record",
// written last, so a job with a record is complete: job, printer, title, bin (0 = the
// default), binname, duplex (DMDUP_*), orientation (DMORIENT_*), pages, bytes and time (local,
// "YYYY-MM-DD hh:mm:ss"). Numbers count up from 1 for each printer. Nothing in the job folder
// is reached through a link.

struct EmbeddedBin {
  int number = 0;  // 1..32767, unique within the printer
  std::string name;
};

struct EmbeddedPrinter {
  std::string name;
  bool connection = false;  // a printer reached on a server rather than a local one
  std::string server;       // a connection's server name (optional)
  std::vector<EmbeddedBin> bins;
};

// Writes the printer's description into EmbeddedPrinterFolder() under a file name derived
// from its name. False, with the reason in *error, when the description is not valid or a
// printer of that name is there already.
bool AddEmbeddedPrinter(const EmbeddedPrinter& printer, std::string* error = nullptr);

struct EmbeddedJob {
  int number = 0;
  std::string pdf_path;                       // the document as it was printed
  std::map<std::string, std::string> record;  // the settings record's fields
};

// The complete jobs printed on the embedded printer `name`, by job number.
std::vector<EmbeddedJob> EmbeddedJobs(const std::string& name);

}  // namespace plat
