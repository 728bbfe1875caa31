/*
 * Presents the engine's printer list to dispatch callers as a collection object and one item
 * object per printer. Neither object copies a printer. Each keeps a reference to the shared engine
 * state, and an item also keeps its index, so every getter and putter reads or writes the engine's
 * EnginePrinter record in place. Each dispatch table maps a member's name and id to its getter or
 * putter. The paper members answer with fixed A4 values whatever the printer.
 */
#include "printer_objects.h"

#include <new>

#include "reportengine.h"
#include "winspool.h"

namespace reportengine {
namespace {

// The print facility prints on the paper loaded in the printer and offers no paper query:
// every printer reports A4, the paper the documents are laid out for.
constexpr LONG kPaperA4 = 9;  // DMPAPER_A4
constexpr LONG kA4Length = 2970;
constexpr LONG kA4Width = 2100;

// Shared by the LONG getters: a null out-pointer gives E_POINTER and nothing is written.
HRESULT Out(LONG* out, LONG value) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

}  // namespace

// ---- Printers ---------------------------------------------------------------------------------

IDispatch* PrintersObject::Create(EngineStateRef state) {
  // With nothrow new, a failed allocation gives null rather than an exception, which the caller
  // must check.
  return new (std::nothrow) PrintersObject(std::move(state));
}

const plat::DispTable& PrintersObject::DispatchTable() {
  using C = PrintersObject;
  // Built once, on the first call. A property with both a get and a put entry, such as
  // Orientation, lists the same dispid twice.
  static const plat::DispMember members[] = {
      plat::DispGet<C, &C::get_Item>("Item", DISPID_RE_ITEM),
      plat::DispGet<C, &C::get_Count>("Count", DISPID_RE_COUNT),
  };
  static const plat::DispTable table{members, sizeof(members) / sizeof(members[0])};
  return table;
}

HRESULT PrintersObject::get_Count(LONG* value) {
  // Reads the size at the time of the call, so Count and the bounds in get_Item always agree.
  return Out(value, static_cast<LONG>(state_->printers.size()));
}

HRESULT PrintersObject::get_Item(LONG index, IDispatch** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  // Only 0 to size-1 are valid: with 3 printers, index 3 or -1 gives DISP_E_BADINDEX. *item was
  // cleared first, so a failure never leaves a stale pointer.
  if (index < 0 || static_cast<size_t>(index) >= state_->printers.size())
    return Fail(DISP_E_BADINDEX, "There is no printer at that index.");
  *item = PrinterObject::Create(state_, static_cast<size_t>(index));
  // Null from Create can only mean the allocation failed.
  return *item ? S_OK : E_OUTOFMEMORY;
}

// ---- CrPrinter --------------------------------------------------------------------------------

IDispatch* PrinterObject::Create(EngineStateRef state, size_t index) {
  return new (std::nothrow) PrinterObject(std::move(state), index);
}

const plat::DispTable& PrinterObject::DispatchTable() {
  using C = PrinterObject;
  static const plat::DispMember members[] = {
      plat::DispGet<C, &C::get_PrinterName>("PrinterName", DISPID_RE_PRINTERNAME),
      plat::DispGet<C, &C::get_Orientation>("Orientation", DISPID_RE_ORIENTATION),
      plat::DispPut<C, &C::put_Orientation>("Orientation", DISPID_RE_ORIENTATION),
      plat::DispGet<C, &C::get_PaperSize>("PaperSize", DISPID_RE_PAPERSIZE),
      plat::DispGet<C, &C::get_PaperLength>("PaperLength", DISPID_RE_PAPERLENGTH),
      plat::DispGet<C, &C::get_PaperWidth>("PaperWidth", DISPID_RE_PAPERWIDTH),
      plat::DispGet<C, &C::get_PaperName>("PaperName", DISPID_RE_PAPERNAME),
      plat::DispGet<C, &C::get_Duplex>("Duplex", DISPID_RE_DUPLEX),
      plat::DispPut<C, &C::put_Duplex>("Duplex", DISPID_RE_DUPLEX),
      plat::DispGet<C, &C::get_DefaultSource>("DefaultSource", DISPID_RE_DEFAULTSOURCE),
      plat::DispPut<C, &C::put_DefaultSource>("DefaultSource", DISPID_RE_DEFAULTSOURCE),
      plat::DispGet<C, &C::get_SourceName>("SourceName", DISPID_RE_SOURCENAME),
  };
  static const plat::DispTable table{members, sizeof(members) / sizeof(members[0])};
  return table;
}

HRESULT PrinterObject::get_PrinterName(BSTR* value) { return HandOutText(printer().wide, value); }

HRESULT PrinterObject::get_Orientation(LONG* value) { return Out(value, printer().orientation); }

HRESULT PrinterObject::put_Orientation(LONG value) {
  // Only 1 and 2 pass. A value such as 0 fails, and the stored orientation stays as it was.
  if (value != DMORIENT_PORTRAIT && value != DMORIENT_LANDSCAPE)
    return Fail(E_INVALIDARG, "Orientation is 1 (portrait) or 2 (landscape).");
  // Written into the shared record, so a later item for this index and PrintOut see the new value.
  printer().orientation = value;
  return S_OK;
}

// The same for every printer: 2970 by 2100 tenths of a millimetre is 297 by 210 mm.
HRESULT PrinterObject::get_PaperSize(LONG* value) { return Out(value, kPaperA4); }
HRESULT PrinterObject::get_PaperLength(LONG* value) { return Out(value, kA4Length); }
HRESULT PrinterObject::get_PaperWidth(LONG* value) { return Out(value, kA4Width); }
HRESULT PrinterObject::get_PaperName(BSTR* value) { return HandOutText(u"A4", value); }

HRESULT PrinterObject::get_Duplex(LONG* value) { return Out(value, printer().duplex); }

HRESULT PrinterObject::put_Duplex(LONG value) {
  // Accepts 1 to 3 inclusive. A value of 0 or 4 fails and leaves duplex unchanged.
  if (value < DMDUP_SIMPLEX || value > DMDUP_HORIZONTAL)
    return Fail(E_INVALIDARG, "Duplex is 1 (simplex), 2 (long edge) or 3 (short edge).");
  printer().duplex = value;
  return S_OK;
}

HRESULT PrinterObject::get_DefaultSource(SHORT* value) {
  if (!value) return E_POINTER;
  *value = printer().default_source;
  return S_OK;
}

HRESULT PrinterObject::put_DefaultSource(SHORT value) {
  // Any short is stored unchecked. What it means (a bin number, a position or kNoSource) is
  // settled only when it is read through SelectedBin or BinToPrint.
  printer().default_source = value;
  return S_OK;
}

HRESULT PrinterObject::get_SourceName(BSTR* value) {
  // A bin number is matched first, then a position. With bins numbered 15 and 256, the value 15
  // selects the first bin and 1 selects the second. The value 7 selects none and gives "".
  const PrinterBin* bin = SelectedBin(printer(), printer().default_source);
  if (!bin) return HandOutText(u"", value);
  // Bin names are kept in the ANSI code page. Widening them allocates, so bad_alloc is turned into
  // E_OUTOFMEMORY instead of leaving the dispatch method.
  try {
    return HandOutText(AnsiToWide(bin->name), value);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace reportengine
