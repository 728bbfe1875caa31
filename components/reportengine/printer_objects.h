// The printer collection and its items. Both read and write the engine's own printer records,
// so a value put through one item is what every later item of that printer, and PrintOut, see.
#pragma once

#include "com_support.h"
#include "engine_state.h"

namespace reportengine {

class PrintersObject final : public DispatchObject<PrintersObject, IDispatch> {
 public:
  // A new object with one reference, or null when out of memory.
  static IDispatch* Create(EngineStateRef state);
  static const plat::DispTable& DispatchTable();
  static const IID& InterfaceId() { return IID_IDispatch; }

  HRESULT get_Count(LONG* value);
  HRESULT get_Item(LONG index, IDispatch** item);

 private:
  explicit PrintersObject(EngineStateRef state) : state_(std::move(state)) {}
  EngineStateRef state_;
};

class PrinterObject final : public DispatchObject<PrinterObject, IDispatch> {
 public:
  static IDispatch* Create(EngineStateRef state, size_t index);
  static const plat::DispTable& DispatchTable();
  static const IID& InterfaceId() { return IID_IDispatch; }

  HRESULT get_PrinterName(BSTR* value);
  HRESULT get_Orientation(LONG* value);
  HRESULT put_Orientation(LONG value);
  HRESULT get_PaperSize(LONG* value);
  HRESULT get_PaperLength(LONG* value);
  HRESULT get_PaperWidth(LONG* value);
  HRESULT get_PaperName(BSTR* value);
  HRESULT get_Duplex(LONG* value);
  HRESULT put_Duplex(LONG value);
  HRESULT get_DefaultSource(SHORT* value);
  HRESULT put_DefaultSource(SHORT value);
  HRESULT get_SourceName(BSTR* value);

 private:
  PrinterObject(EngineStateRef state, size_t index) : state_(std::move(state)), index_(index) {}
  EnginePrinter& printer() { return state_->printers[index_]; }

  EngineStateRef state_;
  size_t index_;
};

}  // namespace reportengine
