// DeviceCapabilitiesA/W: the bins of a printer, their numbers and their names.
#include <algorithm>
#include <cstring>

#include "printers.h"
#include "winbase.h"
#include "winspool.h"

namespace {

using plat::print::Bin;
using plat::print::Lookup;

// The bins of the printer `device` names: true, or false with the last error set. A print
// server that does not answer is not the same as a name that finds no printer: the caller can
// tell a list it must not trust from a printer that is gone.
template <typename Name>
bool ReadBins(Name device, WORD capability, std::vector<Bin>* bins) {
  plat::print::ForgetPrintError();
  if (capability != DC_BINS && capability != DC_BINNAMES) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  plat::print::Backend& backend = plat::print::CurrentBackend();
  plat::print::Printer printer;
  Lookup found = plat::print::FindPrinter(backend, device, &printer);
  if (found == Lookup::kFound) found = backend.Bins(printer, bins);
  if (found == Lookup::kFound) return true;
  SetLastError(found == Lookup::kNoServer ? RPC_S_SERVER_UNAVAILABLE : ERROR_INVALID_PRINTER_NAME);
  return false;
}

// `name` cut to at most `size` UTF-16 units before a character that does not fit whole.
std::u16string WideCut(const std::u16string& name, size_t size) {
  if (name.size() <= size) return name;
  size_t end = size;
  if (end > 0 && name[end] >= 0xDC00 && name[end] <= 0xDFFF) --end;  // the pair's second half
  return name.substr(0, end);
}

// A bin's name in its field of CCHBINNAME characters, cut before a character that does not fit
// and filled with zeros after it; a name that fills the field is not terminated.
void PutName(const std::string& utf8, char* field) {
  std::string name = plat::print::AnsiCut(plat::print::Utf8ToAnsi(utf8), CCHBINNAME);
  std::fill(field, field + CCHBINNAME, '\0');
  std::copy(name.begin(), name.end(), field);
}
void PutName(const std::string& utf8, WCHAR* field) {
  std::u16string name = WideCut(plat::print::Utf8ToWide(utf8), CCHBINNAME);
  std::fill(field, field + CCHBINNAME, u'\0');
  std::copy(name.begin(), name.end(), field);
}

template <typename Char>
int Capabilities(const Char* device, WORD capability, Char* output) {
  std::vector<Bin> bins;
  if (!ReadBins(device, capability, &bins)) return -1;
  for (size_t k = 0; output && k < bins.size(); ++k) {
    if (capability == DC_BINS) {
      WORD n = bins[k].number;  // the caller's buffer may be unaligned
      std::memcpy(reinterpret_cast<char*>(output) + k * sizeof(WORD), &n, sizeof n);
    } else {
      PutName(bins[k].name, output + k * CCHBINNAME);
    }
  }
  return static_cast<int>(bins.size());
}

}  // namespace

int DeviceCapabilitiesA(LPCSTR pDevice, LPCSTR pPort, WORD fwCapability, LPSTR pOutput,
                        const void* pDevMode) {
  return Capabilities(pDevice, fwCapability, pOutput);
}

int DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR pPort, WORD fwCapability, LPWSTR pOutput,
                        const void* pDevMode) {
  return Capabilities(pDevice, fwCapability, pOutput);
}
