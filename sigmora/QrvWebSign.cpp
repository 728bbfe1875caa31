/*
 * Implements the scriptable signing object: a page stores data by ID, chooses a certificate, signs
 * a stored item in place and reads it back. SetCertificate builds a new TQSignature, runs
 * certificate selection with a retry prompt and copies a valid certificate's details into the
 * exposed certificate object. DoSign signs only after such a successful selection and swaps the
 * stored stream for the signed one. Outcomes reach the page through a new result object on each
 * call, and the semaphore count taken in Initialize is given back by ClearData or the destructor.
 */
#include "QrvWebSign.h"

#include <typeinfo>

#include "DefaultKeyContainer.h"
#include "EtxSign.h"
#include "NamedColors.h"
#include "Version.h"
#include "forms.h"

using plat::DispGet;
using plat::DispMethod;
using plat::DispPut;

const plat::DispTable& TQrvWebSign::DispatchTable() {
  using T = TQrvWebSign;
  // A getter and a setter of one property share a dispatch ID. DoSign is reached through
  // DoSignDispatch, so its flags may come as any variant that converts to a boolean.
  static const plat::DispMember kMembers[] = {
      DispMethod<T, &T::AddData>("AddData", 101),
      DispMethod<T, &T::GetData>("GetData", 102),
      DispMethod<T, &T::SetCertificate>("SetCertificate", 103),
      DispGet<T, &T::get_Certificate>("Certificate", 104),
      DispGet<T, &T::get_NozeishaID>("NozeishaID", 201),
      DispPut<T, &T::put_NozeishaID>("NozeishaID", 201),
      DispGet<T, &T::get_ZeirisiID>("ZeirisiID", 202),
      DispPut<T, &T::put_ZeirisiID>("ZeirisiID", 202),
      DispMethod<T, &T::DoSignDispatch>("DoSign", 203),
      DispMethod<T, &T::VersionCheck>("VersionCheck", 204),
      DispMethod<T, &T::ClearData>("ClearData", 205),
      DispGet<T, &T::get_SystemColor>("SystemColor", 206),
      DispPut<T, &T::put_SystemColor>("SystemColor", 206),
  };
  static const plat::DispTable kTable = {kMembers, sizeof kMembers / sizeof kMembers[0]};
  return kTable;
}

namespace {

// A new result object (code 0, empty text, SIGN_STATUS_NONE), handed to the caller at once.
TQrvWebSignError* NewResult(IQrvWebSignError** Error) {
  auto* result = new TQrvWebSignError();
  // The one reference made here belongs to the caller; the raw pointer is only used to fill in the
  // result during this call.
  result->AddRef();
  *Error = result;
  return result;
}

BSTR NewBstr(const std::u16string& text) {
  BSTR b = SysAllocStringLen(text.data(), UINT(text.size()));
  // A null BSTR from a failed allocation becomes an exception, so no caller receives null as a
  // successful value.
  if (!b) throw std::bad_alloc();
  return b;
}

}  // namespace

void TQrvWebSign::Initialize() {
  // The certificate object lives as long as this object, so get_Certificate can hand it out before
  // any SetCertificate.
  FCertificate = new TQrvWebSignCertificate();
  FCertificate->AddRef();
  FSemaphore.Acquire();
  // The default key container is a courtesy to the signing component; without it the object
  // still works.
  try {
    EnsureDefaultKeyContainer();
  } catch (const Exception&) {
  } catch (const std::exception&) {
  }
}

TQrvWebSign::~TQrvWebSign() {
  if (FCertificate) FCertificate->Release();
  FSignature.reset();
  // DoClearData also gives back the semaphore count; GiveBack does nothing when ClearData already
  // did.
  DoClearData();
}

void* TQrvWebSign::QueryOther(REFIID riid) {
  if (IsEqualIID(riid, IID_IObjectSafety)) return static_cast<IObjectSafety*>(this);
  return nullptr;
}

HRESULT TQrvWebSign::AddData(BSTR ID, BSTR Data) {
  return Safe([&] { FDataTable.AddData(ID, Data); });
}

HRESULT TQrvWebSign::GetData(BSTR ID, VARIANT* Data) {
  if (!Data) return E_POINTER;
  // Data is initialised first, so it stays VT_EMPTY if the lookup or the allocation throws.
  VariantInit(Data);
  return Safe([&] {
    std::u16string text = FDataTable.GetData(ID);
    Data->bstrVal = NewBstr(text);
    Data->vt = VT_BSTR;
  });
}

// The first two arguments are ignored: selection always goes through the dialogs with an empty
// file name and password.
HRESULT TQrvWebSign::SetCertificate(BSTR, BSTR, LONG SignType, IQrvWebSignError** Error) {
  if (!Error) return E_POINTER;
  TQrvWebSignError* result = NewResult(Error);
  return Safe([&] {
    // State is reset before selecting, so a failed or cancelled attempt leaves no earlier
    // certificate usable by DoSign.
    FCertificate->Clear();
    FSignature.reset();
    FCertificateUsable = false;
    FCertificateExpired = false;
    FSignature = std::make_unique<TQSignature>(nullptr);
    for (;;) {
      try {
        FSignature->SelectCertificate("", "", int(SignType));
        break;
      } catch (const EQSignerException& e) {
        int code = e.Code();
        // A cancel, or code 0, ends quietly with SIGN_STATUS_CANCEL and no retry prompt.
        if (code == SIGN_ERR_CANCELLED || code == 0) {
          result->SetResult(0, "キャンセルされました", SIGN_STATUS_CANCEL);
          return;
        }
        std::string text = std::to_string(code) + " " + e.CodeMessage() + "\r\n\r\n" +
                           "読取装置やカード等を確認してください。また、連続した署名では数秒待つと"
                           "正常に実行できることがあります。" +
                           "\r\n" + "電子証明書選択からやり直しますか？";
        // Retry runs selection again on the same TQSignature; Cancel reports the signer code and
        // its message as SIGN_STATUS_NG.
        if (vcl::MessageDlg(text, vcl::TMsgDlgType::mtConfirmation,
                            {vcl::TMsgDlgBtn::mbRetry, vcl::TMsgDlgBtn::mbCancel},
                            vcl::TMsgDlgBtn::mbRetry) == vcl::mrRetry)
          continue;
        result->SetResult(code, e.CodeMessage(), SIGN_STATUS_NG);
        return;
      }
    }
    TQCertificate* certificate = FSignature->Certificate();
    if (!certificate->IsValid()) {
      FCertificateExpired = true;
      result->SetResult(-1, "有効期間内の電子証明書ではありません。", SIGN_STATUS_NG);
      return;
    }
    // Each temporary BSTR is freed as soon as its put returns.
    auto put_text = [&](HRESULT (TQrvWebSignCertificate::*put)(BSTR), const std::string& ansi) {
      BSTR text = NewBstr(AnsiToWide(ansi));
      (FCertificate->*put)(text);
      SysFreeString(text);
    };
    put_text(&TQrvWebSignCertificate::put_SubjectName, certificate->GetSubjectName());
    put_text(&TQrvWebSignCertificate::put_IssuerName, certificate->GetIssuerName());
    put_text(&TQrvWebSignCertificate::put_SerialNumber, certificate->GetSerialNumber());
    FCertificate->put_NotBefore(certificate->GetNotBefore());
    FCertificate->put_NotAfter(certificate->GetNotAfter());
    // Set last, so a throw while copying any field above leaves the certificate unusable.
    FCertificateUsable = true;
  });
}

HRESULT TQrvWebSign::get_Certificate(IQrvWebSignCertificate** Value) {
  if (!Value) return E_POINTER;
  *Value = FCertificate;
  FCertificate->AddRef();
  return S_OK;
}

HRESULT TQrvWebSign::get_NozeishaID(BSTR* Value) {
  if (!Value) return E_POINTER;
  return Safe([&] { *Value = NewBstr(FNozeishaID); });
}

HRESULT TQrvWebSign::put_NozeishaID(BSTR Value) {
  return Safe([&] { FNozeishaID = BstrText(Value); });
}

HRESULT TQrvWebSign::get_ZeirisiID(BSTR* Value) {
  if (!Value) return E_POINTER;
  return Safe([&] { *Value = NewBstr(FZeirisiID); });
}

HRESULT TQrvWebSign::put_ZeirisiID(BSTR Value) {
  return Safe([&] { FZeirisiID = BstrText(Value); });
}

std::string TQrvWebSign::GetSignerId() {
  // DoSign sets FLastSignType just before calling this. An empty result, from an unknown type or
  // an empty ID, makes SignStream use a time stamp instead.
  switch (FLastSignType) {
    case Keiri: return "9999999999999999";
    case Zeirisi: return WideToAnsi(FZeirisiID);
    case Daihyo:
    case Cert:
    case AuthByMynumberCard:
    case AuthByICCard: return WideToAnsi(FNozeishaID);
    default: return {};
  }
}

HRESULT TQrvWebSign::DoSign(BSTR ID, LONG SignType, VARIANT_BOOL ZeimuDairiAdd,
                            VARIANT_BOOL TenpuShomenAdd, IQrvWebSignError** Error) {
  if (!Error) return E_POINTER;
  // Unexpected failures are shown to the person and never reach the page as a failed call.
  try {
    FLastSignType = SignType;
    TQrvWebSignError* result = NewResult(Error);
    TSignDataItem* item = FDataTable.Find(ID);
    if (!item || !item->Data) {
      result->SetResult(-1, "XMLの取得に失敗しました。", SIGN_STATUS_NG);
    } else if (SignType == ZeimuDairi || ZeimuDairiAdd) {
      result->SetResult(-1, "税務代理署名は未実装です", SIGN_STATUS_NONE);
    } else if (SignType == TenpuShomen || TenpuShomenAdd) {
      result->SetResult(-1, "添付書面署名は未実装です", SIGN_STATUS_NONE);
    } else if (SignType == Daihyo || SignType == Keiri || SignType == Zeirisi || SignType == Cert ||
               SignType == AuthByMynumberCard || SignType == AuthByICCard) {
      if (!FSignature || !FCertificateUsable) {
        // Only a certificate that this object's last SetCertificate opened and found valid
        // signs: never one the person did not choose here, nor one outside its period.
        result->SetResult(-1,
                          FCertificateExpired ? "有効期間内の電子証明書ではありません。"
                                              : "電子証明書が選択されていません。",
                          SIGN_STATUS_NG);
      } else {
        // Only Cert uses signer kind 2 and every other accepted type uses kind 1; SetSignerKind
        // rebuilds the signer only when the kind changes.
        FSignature->SetSignerKind(SignType == Cert ? 2 : 1);
        FSignature->SignatureId = GetSignerId();
        auto signed_data = std::make_unique<TMemoryStream>();
        try {
          FSignature->SignStream(*item->Data, *signed_data, "");
          // The stored data is replaced only after signing succeeds; on a signer error the item
          // keeps its unsigned stream.
          FDataTable.Replace(item, std::move(signed_data));
          result->SetResult(0, "", SIGN_STATUS_OK);
        } catch (const EQSignerException& e) {
          result->SetResult(e.Code(), e.CodeMessage(), SIGN_STATUS_NG);
        }
      }
    }
  } catch (const Exception& e) {
    // Other failures show a message box and the call still returns S_OK with whatever result was
    // set so far.
    vcl::ShowMessage("doSign:" + e.ClassName() + "\r\n" + e.Message);
  } catch (const std::exception& e) {
    vcl::ShowMessage(std::string("doSign:") + typeid(e).name() + "\r\n" + e.what());
  }
  return S_OK;
}

HRESULT TQrvWebSign::DoSignDispatch(BSTR ID, LONG SignType, const VARIANT& ZeimuDairiAdd,
                                    const VARIANT& TenpuShomenAdd, IQrvWebSignError** Error) {
  VARIANT zeimu, tenpu;
  VariantInit(&zeimu);
  VariantInit(&tenpu);
  // A flag that cannot be converted to a boolean fails the whole call before DoSign runs.
  if (FAILED(VariantChangeType(&zeimu, &ZeimuDairiAdd, 0, VT_BOOL)) ||
      FAILED(VariantChangeType(&tenpu, &TenpuShomenAdd, 0, VT_BOOL)))
    return DISP_E_TYPEMISMATCH;
  return DoSign(ID, SignType, zeimu.boolVal, tenpu.boolVal, Error);
}

HRESULT TQrvWebSign::VersionCheck(LONG MajorVersion, LONG MinorVersion, LONG ReleaseVersion,
                                  LONG BuildNumber, LONG* check) {
  if (!check) return E_POINTER;
  *check = CompareWithFileVersion(SigmoraFileVersion(), MajorVersion, MinorVersion,
                                  ReleaseVersion, BuildNumber);
  return S_OK;
}

void TQrvWebSign::DoClearData() {
  FDataTable.Clear();
  FSemaphore.GiveBack();
}

HRESULT TQrvWebSign::ClearData() {
  return Safe([&] { DoClearData(); });
}

HRESULT TQrvWebSign::get_SystemColor(BSTR Name, OLE_COLOR* Value) {
  if (!Value) return E_POINTER;
  // An unknown name reads as 0; the two known names read their defaults while unset.
  return Safe([&] { *Value = OLE_COLOR(GetNamedColor(WideToAnsi(BstrText(Name)))); });
}

HRESULT TQrvWebSign::put_SystemColor(BSTR Name, OLE_COLOR Value) {
  // Red and blue are swapped, so the page's 0x123456 is stored as 0x563412.
  return Safe([&] {
    // The page speaks 0xRRGGBB; the store keeps the colour reference 0x00BBGGRR.
    OLE_COLOR swapped = ((Value & 0xFF) << 16) | (Value & 0xFF00) | ((Value >> 16) & 0xFF);
    SetNamedColor(WideToAnsi(BstrText(Name)), vcl::TColor(swapped));
  });
}

HRESULT TQrvWebSign::GetInterfaceSafetyOptions(REFIID riid, DWORD* supported, DWORD* enabled) {
  if (!supported || !enabled) return E_POINTER;
  void* p = nullptr;
  // Options are reported only for interfaces this object implements; any other riid gets the
  // QueryInterface error and zero masks.
  HRESULT hr = QueryInterface(riid, &p);
  if (FAILED(hr)) {
    *supported = 0;
    *enabled = 0;
    return hr;
  }
  // The interface is only probed, so its reference is released at once. Both flags are offered,
  // but only IDispatch reports one as enabled, for untrusted callers.
  static_cast<IUnknown*>(p)->Release();
  *supported = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
  *enabled = IsEqualIID(riid, IID_IDispatch) ? INTERFACESAFE_FOR_UNTRUSTED_CALLER : 0;
  return S_OK;
}

HRESULT TQrvWebSign::SetInterfaceSafetyOptions(REFIID riid, DWORD, DWORD) {
  void* p = nullptr;
  // The requested options are not stored; the call succeeds or fails just as QueryInterface does
  // for riid.
  HRESULT hr = QueryInterface(riid, &p);
  if (SUCCEEDED(hr)) static_cast<IUnknown*>(p)->Release();
  return hr;
}
