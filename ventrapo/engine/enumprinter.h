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
// report engine, the form's REQFORM_NOTNUMBER for a page value refused, or the registration's
// failure (runner or request result, the service's "StatusCode").
int EnumPrinterMain(int slot);

// Appends the tray records of the spooler's printers of kind `flags` (PRINTER_ENUM_LOCAL or
// PRINTER_ENUM_CONNECTIONS) that the engine knows; *engineCount gets the engine's printer count.
// 0, 1 no printer of that kind, 2 no memory, 3 the spooler's list was not read.
int EnumPrinterTrays(const CoReports& eng, DataList* list, int* engineCount, DWORD flags);
// The same for the local printers with the tray names the engine gives (not used by the run).
int EnumPrinterTraysByEngine(const CoReports& eng, DataList* list, int* engineCount);

// What a driver answers for DC_BINS and DC_BINNAMES (DeviceCapabilitiesA's form).
typedef int (*DevCapsProc)(LPCSTR device, LPCSTR port, WORD capability, LPSTR output, const void* devMode);
// The tray records of one printer whose driver reported `binCount` (> 0) bins: names and numbers
// are used only as far as every call returned them. 0 appended; 1 the calls failed (nothing
// appended); 2 no memory.
int EnumPrinterBins(const char* name, int binCount, DataList* list, DevCapsProc caps);

// The survey's or the registration's request in a sub-thread (body from the record's data).
void SubThread_PrinterRequest(SubThreadCtl* ctl);
// 0, -2 no reply, 21 not JSON, 23 no memory for the reply, or the reply's "StatusCode" when it
// is not 0 (-1 when missing).
int PostPrinterRequest(SubThreadCtl* ctl);
