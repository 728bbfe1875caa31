// The signer: opens a certificate (a PKCS#12 file or a card) and signs with the one it opened
// last.
#pragma once

#include <atomic>

#include "signer_interfaces.h"
#include "signing_session.h"

namespace signer_com {

// The signer's COM object, reached by callers as CLISignature2 through the factory in module.cpp.
class SignerObject final : public plat::DispatchImpl<SignerObject, CLISignature2> {
 public:
  // Refuses aggregation and hands out the interface named by `riid`, or null with the HRESULT of
  // the failed query.
  static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object);
  static const plat::DispTable& DispatchTable();

  STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;

  STDMETHOD(OpenCertificateFile)(BSTR path, BSTR password, CLICertificateInfo2** info) override;
  STDMETHOD(OpenCertificateCsp)(BSTR provider, VARIANT reserved,
                                CLICertificateInfo2** info) override;
  STDMETHOD(SignCertRegistFile)(BSTR source, BSTR destination, LONG kind, BSTR option,
                                BSTR id) override;
  STDMETHOD(SignXtxFile)(BSTR source, BSTR destination, BSTR option, BSTR id) override;
  STDMETHOD(SignAttorneyFile)(BSTR source, BSTR destination, BSTR option, BSTR id) override;
  STDMETHOD(SignCertRegistData)(VARIANT data, VARIANT* signed_data, LONG kind, BSTR option,
                                BSTR id) override;
  STDMETHOD(SignXtxData)(VARIANT data, VARIANT* signed_data, BSTR option, BSTR id) override;
  STDMETHOD(SignAttorneyData)(VARIANT data, VARIANT* signed_data, BSTR option,
                              BSTR id) override;

// Answers E_NOTIMPL in slots 12 to 25. The numbers must match the interface's Reserved members
// exactly.
#define SIGNER_NOT_OFFERED(n) \
  STDMETHOD(Reserved##n)() override { return E_NOTIMPL; }
  SIGNER_NOT_OFFERED(12) SIGNER_NOT_OFFERED(13) SIGNER_NOT_OFFERED(14) SIGNER_NOT_OFFERED(15)
  SIGNER_NOT_OFFERED(16) SIGNER_NOT_OFFERED(17) SIGNER_NOT_OFFERED(18) SIGNER_NOT_OFFERED(19)
  SIGNER_NOT_OFFERED(20) SIGNER_NOT_OFFERED(21) SIGNER_NOT_OFFERED(22) SIGNER_NOT_OFFERED(23)
  SIGNER_NOT_OFFERED(24) SIGNER_NOT_OFFERED(25)
#undef SIGNER_NOT_OFFERED

 private:
  // Private: objects come only from CreateInstance, which takes the module lock through this
  // constructor.
  SignerObject();
  ~SignerObject();

  // Runs `work`, turning the core's failures into HRESULTs with error information.
  template <typename F>
  HRESULT Guard(F&& work);
  // Chooses which session method signs the bytes. `kind` matters only for kCertRegist.
  enum class DataForm { kXtx, kCertRegist, kAttorney };
  // The shared body of the three data-signing methods.
  HRESULT SignData(const VARIANT& data, VARIANT* signed_data, DataForm form, int kind, BSTR id);

  // Starts at one for the reference that CreateInstance releases after its query.
  std::atomic<ULONG> refs_{1};
  // Keeps the certificate opened by the Open methods; the Sign methods use it.
  signer::SigningSession session_;
};

}  // namespace signer_com
