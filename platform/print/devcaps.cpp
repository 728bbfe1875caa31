// DeviceCapabilitiesA: the bins of a printer, their numbers and their names.
#include <cstring>

#include "printers.h"
#include "winbase.h"
#include "winspool.h"

int DeviceCapabilitiesA(LPCSTR pDevice, LPCSTR pPort, WORD fwCapability, LPSTR pOutput,
                        const void* pDevMode) {
  plat::print::ForgetPrintError();
  if (fwCapability != DC_BINS && fwCapability != DC_BINNAMES) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return -1;
  }
  plat::print::Backend& backend = plat::print::CurrentBackend();
  plat::print::Printer printer;
  std::vector<plat::print::Bin> bins;
  plat::print::Lookup found = plat::print::FindPrinter(backend, pDevice, &printer);
  if (found == plat::print::Lookup::kFound) found = backend.Bins(printer, &bins);
  if (found != plat::print::Lookup::kFound) {
    // A print server that could not be read is no unknown printer: the caller must not take its
    // printers for ones without trays.
    SetLastError(found == plat::print::Lookup::kNoServer ? RPC_S_SERVER_UNAVAILABLE : ERROR_INVALID_PRINTER_NAME);
    return -1;
  }
  if (pOutput) {
    for (size_t k = 0; k < bins.size(); ++k) {
      if (fwCapability == DC_BINS) {
        WORD n = bins[k].number;
        std::memcpy(pOutput + k * sizeof(WORD), &n, sizeof n);  // the caller's buffer may be unaligned
      } else {
        // The field is filled with zeros after the name; a name that fills it is not terminated.
        char* field = pOutput + k * CCHBINNAME;
        std::string name = plat::print::AnsiCut(plat::print::Utf8ToAnsi(bins[k].name), CCHBINNAME);
        std::memset(field, 0, CCHBINNAME);
        std::memcpy(field, name.data(), name.size());
      }
    }
  }
  return static_cast<int>(bins.size());
}
