// The signing object that a page creates ("Sigmora.QrvWebSign"): data items, certificate
// selection, signatures, the result and certificate objects, and the dialogs' colours.
#pragma once

#include <memory>
#include <string>

#include "AutoObject.h"
#include "EtxSign.h"
#include "InstanceSemaphore.h"
#include "QrvWebSignCertificate.h"
#include "QrvWebSignError.h"
#include "SignData.h"

class TQrvWebSign : public TAutoObject<TQrvWebSign, IQrvWebSign>, public IObjectSafety {
 public:
  using Base = TAutoObject<TQrvWebSign, IQrvWebSign>;
  static const IID& InterfaceId() { return IID_IQrvWebSign; }
  static const char* ProgID() { return "Sigmora.QrvWebSign"; }
  static const plat::DispTable& DispatchTable();

  ~TQrvWebSign() override;
  void Initialize() override;

  STDMETHOD(QueryInterface)(REFIID riid, void** object) override { return Base::QueryInterface(riid, object); }
  STDMETHOD_(ULONG, AddRef)() override { return Base::AddRef(); }
  STDMETHOD_(ULONG, Release)() override { return Base::Release(); }
  void* QueryOther(REFIID riid);

  STDMETHOD(AddData)(BSTR ID, BSTR Data) override;
  STDMETHOD(GetData)(BSTR ID, VARIANT* Data) override;
  STDMETHOD(SetCertificate)(BSTR FileName, BSTR Password, LONG SignType,
                            IQrvWebSignError** Error) override;
  STDMETHOD(get_Certificate)(IQrvWebSignCertificate** Value) override;
  STDMETHOD(get_NozeishaID)(BSTR* Value) override;
  STDMETHOD(put_NozeishaID)(BSTR Value) override;
  STDMETHOD(get_ZeirisiID)(BSTR* Value) override;
  STDMETHOD(put_ZeirisiID)(BSTR Value) override;
  STDMETHOD(DoSign)(BSTR ID, LONG SignType, VARIANT_BOOL ZeimuDairiAdd,
                    VARIANT_BOOL TenpuShomenAdd, IQrvWebSignError** Error) override;
  // DoSign as a script calls it: the two flags come as whatever the script passed and are taken
  // as Booleans, the way a typed VARIANT_BOOL parameter takes them.
  HRESULT DoSignDispatch(BSTR ID, LONG SignType, const VARIANT& ZeimuDairiAdd,
                         const VARIANT& TenpuShomenAdd, IQrvWebSignError** Error);
  STDMETHOD(VersionCheck)(LONG MajorVersion, LONG MinorVersion, LONG ReleaseVersion,
                          LONG BuildNumber, LONG* check) override;
  STDMETHOD(ClearData)() override;
  STDMETHOD(get_SystemColor)(BSTR Name, OLE_COLOR* Value) override;
  STDMETHOD(put_SystemColor)(BSTR Name, OLE_COLOR Value) override;

  STDMETHOD(GetInterfaceSafetyOptions)(REFIID riid, DWORD* supported, DWORD* enabled) override;
  STDMETHOD(SetInterfaceSafetyOptions)(REFIID riid, DWORD mask, DWORD enabled) override;

 private:
  // The signature ID for the last sign type (empty: the signing layer's time-stamp ID).
  std::string GetSignerId();
  void DoClearData();

  TQrvWebSignCertificate* FCertificate = nullptr;  // one reference, for the object's life
  TSignDataTable FDataTable;
  std::u16string FNozeishaID;
  std::u16string FZeirisiID;
  LONG FLastSignType = 0;
  TInstanceSemaphore FSemaphore;
  // The signing context of the last SetCertificate, and whether it opened a certificate
  // within its validity period (only then does DoSign sign with it).
  std::unique_ptr<TQSignature> FSignature;
  bool FCertificateUsable = false;
  bool FCertificateExpired = false;
};
