// The current certificate: its details as the component reports them.
#include "EtxSign.h"

namespace {

// FILETIME ticks (100 ns since 1601-01-01) of the date value 0 (1899-12-30), and per day.
constexpr uint64_t kTicksAtDateZero = 94353120000000000ULL;
constexpr double kTicksPerDay = 864000000000.0;

}  // namespace

DATE FileTimeHalvesToDate(LONG Low, LONG High) {
  // Low goes through uint32_t first so that a negative LONG is not sign-extended over the high
  // half; High fills bits 32 to 63.
  uint64_t ticks = (uint64_t(uint32_t(High)) << 32) | uint32_t(Low);
  // The difference is read as signed, so earlier times give negative days; kTicksAtDateZero +
  // 1296000000000 ticks gives 1.5.
  return (double(int64_t(ticks - kTicksAtDateZero))) / kTicksPerDay;
}

// The certificate info object is owned by Owner, or by this component when Owner is null.
TQCertificate::TQCertificate(vcl::TComponent* Owner, CLICertificateInfo2* CertInfo)
    : vcl::TComponent(Owner), FCertInfo(new TCLCCertificateInfo(Owner ? Owner : this)) {
  FCertInfo->ConnectTo(CertInfo);
}

std::string TQCertificate::GetSubjectName() { return WideToAnsi(FCertInfo->SubjectName()); }
std::string TQCertificate::GetIssuerName() { return WideToAnsi(FCertInfo->IssuerName()); }
std::string TQCertificate::GetSerialNumber() { return WideToAnsi(FCertInfo->SerialNumber()); }

DATE TQCertificate::GetNotBefore() {
  return FileTimeHalvesToDate(FCertInfo->NotBeforeLow(), FCertInfo->NotBeforeHigh());
}

DATE TQCertificate::GetNotAfter() {
  return FileTimeHalvesToDate(FCertInfo->NotAfterLow(), FCertInfo->NotAfterHigh());
}

bool TQCertificate::IsValid() {
  if (!FCertInfo) throw Exception("電子証明書情報インターフェイスが取得されていません");
  VARIANT v = FCertInfo->IsValid();
  VARIANT b;
  VariantInit(&b);
  // v is cleared before OleCheck, so its contents are freed even when the conversion fails and
  // OleCheck throws.
  HRESULT hr = VariantChangeType(&b, &v, 0, VT_BOOL);
  VariantClear(&v);
  OleCheck(hr);
  return b.boolVal != VARIANT_FALSE;
}
