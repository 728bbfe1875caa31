// The report engine's contract: its class, its interface, the dispatch id of every member and
// the results its methods give. Callers create the engine by class identifier and reach every
// member through IDispatch::Invoke by id; the interface has no early-bound slots of its own.
//
// Objects and members (kind, type):
//
//   engine (CoReports)
//     2  PrintMode           get/put long    0 or 1, kept for the engine's life (below)
//     15 Flags               get long        RE_FLAG_* bits of the open document
//     17 Printers            get dispatch    the printer collection
//     24 PrintOut            method long (BSTR printer, BSTR title, long output)
//     25 OpenDocument        method long (BSTR file path)
//     26 CloseDocument       method long ()  0, also when nothing is open
//     32 Document            get dispatch    the open document (fails when none is open)
//     45 OpenBase64Document  method long (BSTR Base64 text)
//     46 OpenBase64Bytes     method long (SAFEARRAY of VT_UI1: the Base64 text as 8-bit
//                                         characters, read where it lies)
//   Printers
//     1  Count               get long
//     0  Item                get dispatch (index from 0; VT_INT, VT_I4 or anything that
//                                          converts to a long)
//   CrPrinter
//     1  PrinterName         get BSTR
//     3  Orientation         get/put long    DMORIENT_PORTRAIT 1, DMORIENT_LANDSCAPE 2
//     4  PaperSize           get long        DMPAPER number (9, A4)
//     5  PaperLength         get long        tenths of a millimetre
//     6  PaperWidth          get long        tenths of a millimetre
//     10 PaperName           get BSTR
//     11 Duplex              get/put long    DMDUP_SIMPLEX 1, _VERTICAL 2, _HORIZONTAL 3
//     17 DefaultSource       get/put short   the bin (below)
//     22 SourceName          get BSTR        name of the bin DefaultSource selects, else ""
//   CrDocument
//     1  DocumentName        get BSTR        the PDF's /Title
//     2  AllPages            get long        page count
//     6  Author              get BSTR        the PDF's /Author
//     7  Keywords            get BSTR        the PDF's /Keywords
//
// A print document is a PDF. OpenBase64Document takes it as Base64 text (line breaks and
// blanks between the characters are skipped), OpenBase64Bytes as the same text in bytes, so
// that a caller holding 8-bit text need not widen a copy of it, OpenDocument as a file (its
// wide path names the file in UTF-8, whatever its characters). Opening always closes
// the document open before, so a failed open leaves none open and a later PrintOut cannot
// print the previous one. A damaged PDF that the reader can repair opens (and prints as
// repaired); one it cannot repair, one without pages, or one whose page tree names
// the same page (or node) more than once is refused.
//
// Printers are the print facility's local printers, then its connections, as the engine found
// them the first time it was asked (Printers or PrintOut): an index names one printer for the
// engine's life. A printer whose name the ANSI code page cannot hold is not among them: the
// engine prints by the name in that code page. When the print server does not answer, Printers
// fails with HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE) and the list is read afresh next
// time. Values put on a printer item belong to that printer for the engine's life, so any later
// fetch of Printers/Item reads them and PrintOut prints with them.
//
// DefaultSource: a bin number that DeviceCapabilitiesA(DC_BINS) gives for the printer selects
// that bin. A value that is none of the printer's bin numbers but lies from 0 to the bin count
// less 1 selects the bin at that position: the print stage puts bin numbers (as the printer
// inventory registered them), while an inventory that walks a printer's bins can put positions
// 0, 1, ... and read SourceName for each. A bin number wins over a position of the same value:
// with CUPS, whose trays are numbered from DMBIN_USER (256) up, the two never meet; in the
// embedded printer set, whose descriptions number bins freely, a walk by position reads the
// bin that carries that number where there is one.
// -1 means no tray: it prints on the printer's own default bin, as 0 does where 0 is no bin
// number and no position (a caller without a tray for the job puts -1). Any other value is
// kept and handed to the print facility as it is, which refuses it (RE_E_BADBIN). Every value
// put reads back as put. Before any put, a printer with bins reads its first bin's number, one
// without reads 0.
//
// PrintMode: 0 and 1 are accepted (anything else fails the put with E_INVALIDARG) and kept for
// every later PrintOut; the print facility prints a document one way only, so both modes give
// the same job. PrintOut's third argument is the output: 2, the printer, is the only one.
#pragma once

#include "ole.h"

// {7ECE7ED6-385E-421C-BD48-0809CB93824C}
inline constexpr CLSID CLSID_CoReports = {
    0x7ECE7ED6, 0x385E, 0x421C, {0xBD, 0x48, 0x08, 0x09, 0xCB, 0x93, 0x82, 0x4C}};
// {7ECE7ED4-385E-421C-BD48-0809CB93824C}
inline constexpr IID IID_ICoReports = {
    0x7ECE7ED4, 0x385E, 0x421C, {0xBD, 0x48, 0x08, 0x09, 0xCB, 0x93, 0x82, 0x4C}};

// The engine's interface: a dispatch interface, every member reached through Invoke.
struct ICoReports : IDispatch {};

enum ReportEngineDispId : DISPID {
  // engine
  DISPID_RE_PRINTMODE = 2,
  DISPID_RE_FLAGS = 15,
  DISPID_RE_PRINTERS = 17,
  DISPID_RE_PRINTOUT = 24,
  DISPID_RE_OPENDOCUMENT = 25,
  DISPID_RE_CLOSEDOCUMENT = 26,
  DISPID_RE_DOCUMENT = 32,
  DISPID_RE_OPENBASE64DOCUMENT = 45,
  DISPID_RE_OPENBASE64BYTES = 46,
  // Printers
  DISPID_RE_ITEM = 0,
  DISPID_RE_COUNT = 1,
  // CrPrinter
  DISPID_RE_PRINTERNAME = 1,
  DISPID_RE_ORIENTATION = 3,
  DISPID_RE_PAPERSIZE = 4,
  DISPID_RE_PAPERLENGTH = 5,
  DISPID_RE_PAPERWIDTH = 6,
  DISPID_RE_PAPERNAME = 10,
  DISPID_RE_DUPLEX = 11,
  DISPID_RE_DEFAULTSOURCE = 17,
  DISPID_RE_SOURCENAME = 22,
  // CrDocument
  DISPID_RE_DOCUMENTNAME = 1,
  DISPID_RE_ALLPAGES = 2,
  DISPID_RE_AUTHOR = 6,
  DISPID_RE_KEYWORDS = 7,
};

// Results of OpenBase64Document, OpenDocument and PrintOut (the HRESULT is S_OK with any of
// them; a failing HRESULT means the call itself went wrong: a missing argument, no memory for
// a text). The print stage counts 0, -12 and -103 as printed: no failure here uses those two.
enum ReportEngineResult : LONG {
  RE_OK = 0,
  RE_E_NODOCUMENT = -1,  // PrintOut: no document is open
  RE_E_NOTBASE64 = -2,   // OpenBase64Document, OpenBase64Bytes: the text is not Base64
  RE_E_NOTPDF = -3,      // the data is not a PDF, is damaged beyond repair, has no page, or
                         // its page tree repeats a page
  RE_E_FILE = -4,        // OpenDocument: the file cannot be read
  RE_E_NOPRINTER = -5,   // PrintOut: the engine has no printer of that name
  RE_E_BADBIN = -6,      // PrintOut: the DefaultSource in force is not a bin of that printer
  RE_E_SPOOL = -7,       // PrintOut: the print facility refused or failed the job
  RE_E_OUTPUT = -8,      // PrintOut: an output other than 2, or settings the facility refuses
  RE_E_MEMORY = -9,      // no memory for the document
};

// Flags bits.
enum : LONG {
  RE_FLAG_OPEN = 0x1,      // a document is open
  RE_FLAG_REPAIRED = 0x2,  // the open document was damaged and has been repaired
};
