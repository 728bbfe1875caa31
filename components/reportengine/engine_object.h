// The report engine: opens one print document at a time, lists the print facility's printers
// and prints the open document on one of them with the settings put on that printer.
#pragma once

#include "com_support.h"
#include "engine_state.h"
#include "reportengine.h"

namespace reportengine {

class EngineObject final : public DispatchObject<EngineObject, ICoReports> {
 public:
  static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object);
  static const plat::DispTable& DispatchTable();
  static const IID& InterfaceId() { return IID_ICoReports; }

  HRESULT get_PrintMode(LONG* value);
  HRESULT put_PrintMode(LONG value);
  HRESULT get_Flags(LONG* value);
  HRESULT get_Printers(IDispatch** printers);
  HRESULT PrintOut(BSTR printer, BSTR title, LONG output, LONG* result);
  HRESULT OpenDocument(BSTR path, LONG* result);
  HRESULT CloseDocument(LONG* result);
  HRESULT get_Document(IDispatch** document);
  HRESULT OpenBase64Document(BSTR text, LONG* result);
  // The Base64 text as bytes: a one-dimensional array of VT_UI1.
  HRESULT OpenBase64Bytes(const VARIANT& data, LONG* result);

  // OpenBase64Document and OpenBase64Bytes read their argument where it lies: the table's
  // dispatch would first copy it, and print documents run to tens of megabytes. Every other
  // call goes through the table.
  STDMETHOD(Invoke)(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                    VARIANT* result, EXCEPINFO* excep, UINT* arg_err) override;

 private:
  EngineObject() = default;
  // Opens `bytes` as the engine's document (whatever was open is closed first).
  LONG Open(ByteBuffer&& bytes);

  EngineStateRef state_ = std::make_shared<EngineState>();
};

}  // namespace reportengine
