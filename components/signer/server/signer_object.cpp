/*
 * Implements the signer COM object. Each call turns its BSTR and VARIANT arguments into UTF-8
 * strings and byte vectors and hands them to the SigningSession in session_. The work runs inside
 * Guard, so an exception from the core becomes an HRESULT carrying error information. Opening a
 * certificate returns a new CertificateInfoObject built from the details the session returns. The
 * object holds a module lock for as long as it lives, and its count starts at one so that
 * CreateInstance can query the object and then drop its own reference.
 */
#include "signer_object.h"

#include <new>

#include "certificate_info_object.h"
#include "com_support.h"
#include "signer_failure.h"
#include "token_registry.h"
#include "token_store.h"
#include "userhook.h"

namespace signer_com {
namespace {

// Wipes a UTF-8 copy of a secret when it goes out of scope, however we leave.
class SecretCopy {
 public:
  // The destructor wipes the UTF-8 copy, also when an exception leaves the lambda that owns it.
  explicit SecretCopy(BSTR text) : text_(Utf8(text)) {}
  ~SecretCopy() { plat::WipeString(text_); }
  const std::string& get() const { return text_; }

 private:
  std::string text_;
};

// Create returns null when it fails, which gives E_OUTOFMEMORY and leaves `*info` null.
HRESULT HandOut(const signer::CertificateDetails& details, CLICertificateInfo2** info) {
  *info = CertificateInfoObject::Create(details);
  return *info ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

SignerObject::SignerObject()
    : session_(LocateRegisteredToken, signer::AskPinThroughUser) {
  // Paired with Unlock in the destructor, so DllCanUnloadNow refuses while any signer is alive.
  Module().Lock();
}

SignerObject::~SignerObject() { Module().Unlock(); }

HRESULT SignerObject::CreateInstance(IUnknown* outer, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  // nothrow, so a failed allocation becomes E_OUTOFMEMORY instead of an exception thrown across
  // the COM boundary.
  auto* self = new (std::nothrow) SignerObject();
  if (!self) return E_OUTOFMEMORY;
  HRESULT hr = self->QueryInterface(riid, object);
  // A successful query raises the count from 1 to 2, and this Release drops it back to 1 for the
  // caller. If the query fails, the count goes from 1 to 0 and the object is deleted, with
  // `*object` still null.
  self->Release();
  return hr;
}

const plat::DispTable& SignerObject::DispatchTable() {
  using C = SignerObject;
  // Only the three file-signing methods are listed in this table.
  static const plat::DispMember members[] = {
      plat::DispMethod<C, &C::SignCertRegistFile>("SignCertRegistFile", 3),
      plat::DispMethod<C, &C::SignXtxFile>("SignXtxFile", 4),
      plat::DispMethod<C, &C::SignAttorneyFile>("SignAttorneyFile", 5),
  };
  // The count comes from the array, so adding an entry updates it.
  static const plat::DispTable table{members, sizeof(members) / sizeof(members[0])};
  return table;
}

HRESULT SignerObject::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // All three identities return the same pointer, so comparing IUnknown pointers identifies this
  // object.
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
      IsEqualIID(riid, IID_CLISignature2)) {
    *object = static_cast<CLISignature2*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG SignerObject::AddRef() { return ++refs_; }

ULONG SignerObject::Release() {
  // Reads the result of the decrement, never refs_ after a possible delete.
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

template <typename F>
HRESULT SignerObject::Guard(F&& work) {
  try {
    return work();
  } catch (const signer::SignerFailure& e) {
    return Fail(e.hr(), e.what());
  } catch (const std::bad_alloc&) {
    return Fail(E_OUTOFMEMORY, "Out of memory.");
  } catch (const std::exception& e) {
    return Fail(E_FAIL, e.what());
  }
}

HRESULT SignerObject::OpenCertificateFile(BSTR path, BSTR password, CLICertificateInfo2** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  return Guard([&] {
    SecretCopy secret(password);
    return HandOut(session_.OpenCertificateFile(Utf8(path), secret.get()), info);
  });
}

// The reserved VARIANT is not used.
HRESULT SignerObject::OpenCertificateCsp(BSTR provider, VARIANT, CLICertificateInfo2** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  return Guard([&] { return HandOut(session_.OpenCertificateCsp(Utf8(provider)), info); });
}

HRESULT SignerObject::SignData(const VARIANT& data, VARIANT* signed_data, DataForm form,
                               int kind, BSTR id) {
  // `signed_data` is cleared only after signing succeeds, so a failed signing leaves the caller's
  // earlier value in place.
  if (!signed_data) return E_POINTER;
  return Guard([&]() -> HRESULT {
    std::vector<unsigned char> bytes;
    if (!BytesFromVariant(data, bytes))
      return Fail(E_INVALIDARG, "The data to sign is not a byte array.");
    // Every data form passes an empty option to the core; `kind` reaches only the
    // certificate-registration form.
    std::vector<unsigned char> out =
        form == DataForm::kXtx        ? session_.SignXtxData(bytes, "", Utf8(id))
        : form == DataForm::kAttorney ? session_.SignAttorneyData(bytes, "", Utf8(id))
                                      : session_.SignCertRegistData(bytes, kind, "", Utf8(id));
    VariantClear(signed_data);
    return VariantFromBytes(out, signed_data) ? S_OK : Fail(E_OUTOFMEMORY, "Out of memory.");
  });
}

HRESULT SignerObject::SignCertRegistData(VARIANT data, VARIANT* signed_data, LONG kind, BSTR,
                                         BSTR id) {
  // The option BSTR is not forwarded; SignData passes an empty option instead.
  return SignData(data, signed_data, DataForm::kCertRegist, static_cast<int>(kind), id);
}

HRESULT SignerObject::SignXtxData(VARIANT data, VARIANT* signed_data, BSTR, BSTR id) {
  return SignData(data, signed_data, DataForm::kXtx, 0, id);
}

HRESULT SignerObject::SignAttorneyData(VARIANT data, VARIANT* signed_data, BSTR, BSTR id) {
  return SignData(data, signed_data, DataForm::kAttorney, 0, id);
}

HRESULT SignerObject::SignCertRegistFile(BSTR source, BSTR destination, LONG kind, BSTR option,
                                         BSTR id) {
  return Guard([&] {
    // The file forms, unlike the data forms, pass `option` through to the core.
    session_.SignCertRegistFile(Utf8(source), Utf8(destination), static_cast<int>(kind),
                                Utf8(option), Utf8(id));
    return S_OK;
  });
}

HRESULT SignerObject::SignXtxFile(BSTR source, BSTR destination, BSTR option, BSTR id) {
  return Guard([&] {
    session_.SignXtxFile(Utf8(source), Utf8(destination), Utf8(option), Utf8(id));
    return S_OK;
  });
}

HRESULT SignerObject::SignAttorneyFile(BSTR source, BSTR destination, BSTR option, BSTR id) {
  return Guard([&] {
    session_.SignAttorneyFile(Utf8(source), Utf8(destination), Utf8(option), Utf8(id));
    return S_OK;
  });
}

}  // namespace signer_com
