// The printer inventory ("EnumPrinter"): asks the service whether this company's printers are
// registered already, asks the user whether to register again, collects every printer that both
// the spooler and the report engine know with its paper trays, and registers them with the
// service. Runs in its own thread (slot 1) with the display thread showing screen mode 1.
#pragma once

#include "coreports.h"
#include "datalist.h"
#include "threadslot.h"
#include "windows.h"

// Starts ThreadProc_EnumPrinter for `slot`: 0, -1 no thread, -2 no start signal.
int Make_ThreadEnumPrinter(int slot);
void ThreadProc_EnumPrinter(void* startWord);
// The run: 0, 10 the user declined, 70/71 a screen request not taken, 99 stop request or no
// report engine, the form's REQFORM_NOTNUMBER for a page value refused, ERR_PRINTERS_NO_SERVER
// or ERR_TRAYS_NO_SERVER when the print server did not answer during the collection (nothing is
// sent then), or the registration's failure (runner or request result, the service's
// "StatusCode").
int EnumPrinterMain(int slot);

// EnumPrinterTrays' results beyond 0-3: the print server did not answer for the printer list
// (the spooler's or the engine's), or for a printer's trays. The collection stops there; what
// was appended before is not the whole of this PC's printers.
#define ENUMTRAYS_LIST_NOSERVER 4
#define ENUMTRAYS_TRAYS_NOSERVER 5

// Appends the tray records of the spooler's printers of kind `flags` (PRINTER_ENUM_LOCAL or
// PRINTER_ENUM_CONNECTIONS) that the engine knows; *engineCount gets the engine's printer count.
// Printers and trays are read by their UTF-16 names; one whose name the ANSI code page cannot
// hold is left out, named in the log and on the debugger's output. 0, 1 no printer of that kind,
// 2 no memory, 3 the spooler's list was not read, ENUMTRAYS_LIST_NOSERVER,
// ENUMTRAYS_TRAYS_NOSERVER.
int EnumPrinterTrays(const CoReports& eng, DataList* list, int* engineCount, DWORD flags);
// The same for the local printers with the tray names the engine gives (not used by the run).
int EnumPrinterTraysByEngine(const CoReports& eng, DataList* list, int* engineCount);

// What a driver answers for DC_BINS and DC_BINNAMES (DeviceCapabilitiesW's form).
typedef int (*DevCapsProc)(LPCWSTR device, LPCWSTR port, WORD capability, LPWSTR output, const void* devMode);
// The tray records of the printer `name` (ANSI; `device` its UTF-16 name) whose driver reported
// `binCount` (> 0) bins: names and numbers are used only as far as every call returned them, and
// a tray whose name the ANSI code page cannot hold is left out (the others keep their places).
// 0 appended; 1 the calls failed (nothing appended); 2 no memory; 3 the print server did not
// answer (nothing appended).
int EnumPrinterBins(const char* name, const WCHAR* device, int binCount, DataList* list, DevCapsProc caps);

// The survey's or the registration's request in a sub-thread (body from the record's data).
void SubThread_PrinterRequest(SubThreadCtl* ctl);
// 0, -2 no reply, 21 not JSON, 23 no memory for the reply, or the reply's "StatusCode" when it
// is not 0 (-1 when missing).
int PostPrinterRequest(SubThreadCtl* ctl);
