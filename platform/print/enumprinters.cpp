// EnumPrintersA: the records first, their texts after them, in the caller's one buffer.
#include <cstring>

#include "printers.h"
#include "winbase.h"
#include "winspool.h"

using plat::print::Printer;

namespace {

// Windows' defaults for a printer nobody has tuned.
constexpr DWORD kNotSelectedTimeout = 15000;
constexpr DWORD kRetryTimeout = 45000;

struct Texts {
  std::string name, server, port;  // ANSI
};

size_t TextBytes(const std::string& s) { return s.size() + 1; }

}  // namespace

BOOL EnumPrintersA(DWORD Flags, LPSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                   LPDWORD pcbNeeded, LPDWORD pcReturned) {
  plat::print::ForgetPrintError();
  if (!pcbNeeded || !pcReturned) {
    SetLastError(RPC_X_NULL_REF_POINTER);
    return FALSE;
  }
  *pcbNeeded = 0;
  *pcReturned = 0;
  if (Level != 4 && Level != 5) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  // PRINTER_ENUM_NAME without a name means this machine's printers; with a name it asks about
  // another machine's, and there is no other machine here. Without the flag the name is ignored.
  if ((Flags & PRINTER_ENUM_NAME) && Name && *Name) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  bool want_local = Flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_NAME);
  bool want_connections = Flags & PRINTER_ENUM_CONNECTIONS;
  if (!want_local && !want_connections) return TRUE;

  std::vector<Printer> all;
  if (!plat::print::CurrentBackend().List(&all)) {
    SetLastError(RPC_S_SERVER_UNAVAILABLE);
    return FALSE;
  }
  std::vector<std::pair<const Printer*, Texts>> chosen;
  size_t needed = 0;
  size_t record = Level == 4 ? sizeof(PRINTER_INFO_4A) : sizeof(PRINTER_INFO_5A);
  for (const Printer& p : all) {
    if (p.connection ? !want_connections : !want_local) continue;
    Texts t;
    t.name = plat::print::Utf8ToAnsi(p.name);
    needed += record + TextBytes(t.name);
    if (Level == 4) {
      if (p.connection && !p.server.empty()) {
        t.server = plat::print::Utf8ToAnsi(p.server);
        needed += TextBytes(t.server);
      }
    } else {
      t.port = plat::print::Utf8ToAnsi(p.port);
      needed += TextBytes(t.port);
    }
    chosen.emplace_back(&p, std::move(t));
  }
  if (needed > 0xFFFFFFFFu) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  *pcbNeeded = static_cast<DWORD>(needed);
  if (needed == 0) return TRUE;
  if (!pPrinterEnum || cbBuf < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }

  char* text = reinterpret_cast<char*>(pPrinterEnum) + record * chosen.size();
  auto put = [&text](const std::string& s) {
    std::memcpy(text, s.c_str(), s.size() + 1);
    char* at = text;
    text += s.size() + 1;
    return at;
  };
  for (size_t i = 0; i < chosen.size(); ++i) {
    const Printer& p = *chosen[i].first;
    const Texts& t = chosen[i].second;
    DWORD attributes = p.connection ? PRINTER_ATTRIBUTE_NETWORK : PRINTER_ATTRIBUTE_LOCAL;
    if (Level == 4) {
      auto* r = reinterpret_cast<PRINTER_INFO_4A*>(pPrinterEnum) + i;
      r->pPrinterName = put(t.name);
      r->pServerName = t.server.empty() ? nullptr : put(t.server);
      r->Attributes = attributes;
    } else {
      auto* r = reinterpret_cast<PRINTER_INFO_5A*>(pPrinterEnum) + i;
      r->pPrinterName = put(t.name);
      r->pPortName = put(t.port);
      r->Attributes = attributes;
      r->DeviceNotSelectedTimeout = kNotSelectedTimeout;
      r->TransmissionRetryTimeout = kRetryTimeout;
    }
  }
  *pcReturned = static_cast<DWORD>(chosen.size());
  return TRUE;
}
