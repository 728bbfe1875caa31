// EnumPrintersA/W: the records first, their texts after them, in the caller's one buffer.
//
// The A form gives names in the ANSI code page as Windows does: a character the code page cannot
// hold stands as "?" there. That form names no printer (the lookups compare names in Unicode); a
// caller that must tell such a name from a real one reads the list through the W form.
#include <cstring>

#include "printers.h"
#include "winbase.h"
#include "winspool.h"

using plat::print::Printer;

namespace {

// Windows' defaults for a printer nobody has tuned.
constexpr DWORD kNotSelectedTimeout = 15000;
constexpr DWORD kRetryTimeout = 45000;

// The records and the conversion of one form of the call.
struct AnsiForm {
  using Char = char;
  using Info4 = PRINTER_INFO_4A;
  using Info5 = PRINTER_INFO_5A;
  static std::string Text(const std::string& utf8) { return plat::print::Utf8ToAnsi(utf8); }
};
struct WideForm {
  using Char = WCHAR;
  using Info4 = PRINTER_INFO_4W;
  using Info5 = PRINTER_INFO_5W;
  static std::u16string Text(const std::string& utf8) { return plat::print::Utf8ToWide(utf8); }
};

template <typename Form>
BOOL Enumerate(DWORD Flags, bool named, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
               LPDWORD pcbNeeded, LPDWORD pcReturned) {
  using Char = typename Form::Char;
  using Text = std::basic_string<Char>;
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
  if ((Flags & PRINTER_ENUM_NAME) && named) {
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
  struct Texts {
    Text name, server, port;
  };
  auto bytes = [](const Text& s) { return (s.size() + 1) * sizeof(Char); };
  std::vector<std::pair<const Printer*, Texts>> chosen;
  size_t needed = 0;
  size_t record = Level == 4 ? sizeof(typename Form::Info4) : sizeof(typename Form::Info5);
  for (const Printer& p : all) {
    if (p.connection ? !want_connections : !want_local) continue;
    Texts t;
    t.name = Form::Text(p.name);
    needed += record + bytes(t.name);
    if (Level == 4) {
      if (p.connection && !p.server.empty()) {
        t.server = Form::Text(p.server);
        needed += bytes(t.server);
      }
    } else {
      t.port = Form::Text(p.port);
      needed += bytes(t.port);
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

  // The records are pointer-sized multiples, so the texts after them stay aligned for WCHAR.
  BYTE* text = pPrinterEnum + record * chosen.size();
  auto put = [&text, &bytes](const Text& s) {
    std::memcpy(text, s.c_str(), bytes(s));
    Char* at = reinterpret_cast<Char*>(text);
    text += bytes(s);
    return at;
  };
  for (size_t i = 0; i < chosen.size(); ++i) {
    const Printer& p = *chosen[i].first;
    const Texts& t = chosen[i].second;
    DWORD attributes = p.connection ? PRINTER_ATTRIBUTE_NETWORK : PRINTER_ATTRIBUTE_LOCAL;
    if (Level == 4) {
      auto* r = reinterpret_cast<typename Form::Info4*>(pPrinterEnum) + i;
      r->pPrinterName = put(t.name);
      r->pServerName = t.server.empty() ? nullptr : put(t.server);
      r->Attributes = attributes;
    } else {
      auto* r = reinterpret_cast<typename Form::Info5*>(pPrinterEnum) + i;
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

}  // namespace

BOOL EnumPrintersA(DWORD Flags, LPSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                   LPDWORD pcbNeeded, LPDWORD pcReturned) {
  return Enumerate<AnsiForm>(Flags, Name && *Name, Level, pPrinterEnum, cbBuf, pcbNeeded, pcReturned);
}

BOOL EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                   LPDWORD pcbNeeded, LPDWORD pcReturned) {
  return Enumerate<WideForm>(Flags, Name && *Name, Level, pPrinterEnum, cbBuf, pcbNeeded, pcReturned);
}
