// Print facility of the platform layer: the spooler calls the system's code makes (the printer
// list and the bins of a printer). Printing itself goes through plat::PrintDocument
// (printjob.h), the one call the report engine prints with.
//
// Back ends: CUPS (libcups) when a CUPS server answers, else the embedded printer set under the
// layer's root folder; printjob.h says how one is chosen. Printer names are in the ANSI code
// page (932) here, as the callers keep them; CUPS speaks UTF-8 and the layer converts.
#pragma once

#include "windows.h"

// ---- errors of the spooler calls (beyond winbase.h) --------------------------------------------
#ifndef ERROR_INVALID_LEVEL
#define ERROR_INVALID_LEVEL 124L
#endif
#define RPC_S_SERVER_UNAVAILABLE 1722L  // the CUPS server in use stopped answering
#define RPC_X_NULL_REF_POINTER 1780L
#define ERROR_INVALID_PRINTER_NAME 1801L

// ---- EnumPrintersA flags --------------------------------------------------------------------
#define PRINTER_ENUM_DEFAULT 0x00000001u
#define PRINTER_ENUM_LOCAL 0x00000002u
#define PRINTER_ENUM_CONNECTIONS 0x00000004u
#define PRINTER_ENUM_NAME 0x00000008u

// ---- printer attributes (PRINTER_INFO_5::Attributes) ------------------------------------------
#define PRINTER_ATTRIBUTE_DEFAULT 0x00000004u
#define PRINTER_ATTRIBUTE_SHARED 0x00000008u
#define PRINTER_ATTRIBUTE_NETWORK 0x00000010u
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040u

typedef struct _PRINTER_INFO_4A {
  LPSTR pPrinterName;
  LPSTR pServerName;
  DWORD Attributes;
} PRINTER_INFO_4A, *PPRINTER_INFO_4A, *LPPRINTER_INFO_4A;

typedef struct _PRINTER_INFO_5A {
  LPSTR pPrinterName;
  LPSTR pPortName;
  DWORD Attributes;
  DWORD DeviceNotSelectedTimeout;
  DWORD TransmissionRetryTimeout;
} PRINTER_INFO_5A, *PPRINTER_INFO_5A, *LPPRINTER_INFO_5A;

typedef struct _PRINTER_INFO_4W {
  LPWSTR pPrinterName;
  LPWSTR pServerName;
  DWORD Attributes;
} PRINTER_INFO_4W, *PPRINTER_INFO_4W, *LPPRINTER_INFO_4W;

typedef struct _PRINTER_INFO_5W {
  LPWSTR pPrinterName;
  LPWSTR pPortName;
  DWORD Attributes;
  DWORD DeviceNotSelectedTimeout;
  DWORD TransmissionRetryTimeout;
} PRINTER_INFO_5W, *PPRINTER_INFO_5W, *LPPRINTER_INFO_5W;

typedef PRINTER_INFO_4A PRINTER_INFO_4;
typedef PRINTER_INFO_5A PRINTER_INFO_5;

// ---- DeviceCapabilitiesA ----------------------------------------------------------------------
#define DC_BINS 6
#define DC_BINNAMES 12
#define CCHBINNAME 24  // a bin name's field: 24 bytes, not terminated when the name fills it

// ---- bins, duplex, orientation (DEVMODE values) ------------------------------------------------
#define DMBIN_UPPER 1
#define DMBIN_ONLYONE 1
#define DMBIN_LOWER 2
#define DMBIN_MIDDLE 3
#define DMBIN_MANUAL 4
#define DMBIN_ENVELOPE 5
#define DMBIN_ENVMANUAL 6
#define DMBIN_AUTO 7
#define DMBIN_TRACTOR 8
#define DMBIN_SMALLFMT 9
#define DMBIN_LARGEFMT 10
#define DMBIN_LARGECAPACITY 11
#define DMBIN_CASSETTE 14
#define DMBIN_FORMSOURCE 15
#define DMBIN_USER 256  // first number of a driver's own bins

#define DMDUP_SIMPLEX 1
#define DMDUP_VERTICAL 2    // long edge
#define DMDUP_HORIZONTAL 3  // short edge

#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2

#ifdef __cplusplus
extern "C" {
#endif

// Level 4 or 5 records, their texts after them in the same buffer. Returns FALSE with
// ERROR_INSUFFICIENT_BUFFER and *pcbNeeded set when cbBuf is too small (no printers: TRUE, 0),
// and FALSE with RPC_S_SERVER_UNAVAILABLE (*pcbNeeded 0) when the print server cannot be read.
// PRINTER_ENUM_LOCAL lists the printers of this machine, PRINTER_ENUM_CONNECTIONS the ones it
// reaches on a server (CUPS: remote queues); both flags list both. Attributes carry
// PRINTER_ATTRIBUTE_LOCAL or PRINTER_ATTRIBUTE_NETWORK. The A form's names have "?" for each
// character the ANSI code page cannot hold, as Windows gives them; such a name finds no printer
// (below), so a caller that must know the printers by name reads them with the W form.
BOOL EnumPrintersA(DWORD Flags, LPSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                   LPDWORD pcbNeeded, LPDWORD pcReturned);
BOOL EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                   LPDWORD pcbNeeded, LPDWORD pcReturned);

// DC_BINS: WORD bin numbers; DC_BINNAMES: CCHBINNAME-character names (bytes for the A form,
// WCHARs for the W form), cut before a character that does not fit, zero-filled after; the A
// form's names have "?" for what the ANSI code page cannot hold. With pOutput NULL, the count.
// -1 for an unknown printer (ERROR_INVALID_PRINTER_NAME) or capability (ERROR_NOT_SUPPORTED),
// and when the print server cannot be reached or does not answer (RPC_S_SERVER_UNAVAILABLE).
// The printer is found by its name taken into Unicode: exactly, else without regard to the case
// of ASCII letters; an A name with "?" for a character the code page cannot hold is not the
// name of the printer it was made from. A printer's bin numbers stay the same between calls:
// the embedded set's come from its description; a CUPS queue's k-th tray (0-based, in the order
// its description lists them) is DMBIN_USER + k.
int DeviceCapabilitiesA(LPCSTR pDevice, LPCSTR pPort, WORD fwCapability, LPSTR pOutput,
                        const void* pDevMode);
int DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR pPort, WORD fwCapability, LPWSTR pOutput,
                        const void* pDevMode);

#ifdef __cplusplus
}
#endif
