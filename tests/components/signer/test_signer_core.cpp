// The signing component's core: opening PKCS#12 files and software tokens, what it tells about
// a certificate, and the enveloped signatures that a standard verifier must accept.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "certificate_details.h"
#include "credential.h"
#include "hresult_codes.h"
#include "pkifixture.h"
#include "platform.h"
#include "windows.h"
#include "signer_failure.h"
#include "signing_session.h"
#include "testsupport.h"
#include "token_store.h"
#include "userhook.h"
#include "winuser.h"
#include "xml_signature.h"

namespace {

using signer::Hresult;

template <typename F>
Hresult FailureOf(F&& f) {
  try {
    f();
  } catch (const signer::SignerFailure& e) {
    return e.hr();
  }
  return signer::kOk;
}

std::span<const unsigned char> Bytes(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}
std::string Text(const std::vector<unsigned char>& v) { return std::string(v.begin(), v.end()); }

std::u16string U16(const std::string& utf8) {
  // The fixture's names are ASCII apart from the holder's, which the test spells out.
  return std::u16string(utf8.begin(), utf8.end());
}

signer::SigningSession NoTokens() {
  return signer::SigningSession([](const std::string&) { return std::optional<std::string>(); },
                                [](const std::string&) { return std::optional<std::string>(); });
}

TEST(SignerOpen, FileFailuresGiveTheMappedResults) {
  const auto& pki = vstest::PkiFixture::Get();
  struct Case {
    const char* what;
    std::string path;
    std::string password;
    Hresult expected;
  } cases[] = {
      {"missing file", pki.dir + "/nothing-here.p12", pki.password, signer::kCertFileNotFound},
      {"a folder", pki.dir, pki.password, signer::kCertFileNotFound},
      {"not PKCS#12", pki.broken_p12, pki.password, signer::kCertFileInvalid},
      {"wrong password", pki.valid_p12, "not-the-password", signer::kBadPassword},
      {"empty password", pki.valid_p12, "", signer::kBadPassword},
      {"right password", pki.valid_p12, pki.password, signer::kOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FailureOf([&] { signer::OpenPkcs12File(c.path, c.password); }), c.expected);
  }
}

TEST(SignerOpen, EmptyPasswordFileOpensWithEmptyPassword) {
  const auto& pki = vstest::PkiFixture::Get();
  std::string path = pki.WriteValidP12("nopass.p12", "");
  EXPECT_EQ(FailureOf([&] { signer::OpenPkcs12File(path, ""); }), signer::kOk);
  EXPECT_EQ(FailureOf([&] { signer::OpenPkcs12File(path, "x"); }), signer::kBadPassword);
}

TEST(SignerCertificate, DetailsOfTheValidCertificate) {
  const auto& pki = vstest::PkiFixture::Get();
  auto cred = signer::OpenPkcs12File(pki.valid_p12, pki.password);
  signer::CertificateDetails d = signer::DescribeCertificate(cred->certificate());
  EXPECT_EQ(d.subject, u"CN=テスト 太郎, O=Test Office, C=JP");
  EXPECT_EQ(d.issuer, U16("CN=" + pki.issuer_cn + ", C=JP"));
  EXPECT_EQ(d.serial, u"1A2B3C4D5E");
  EXPECT_EQ(d.not_before, signer::FiletimeFromUnix(pki.valid_not_before));
  EXPECT_EQ(d.not_after, signer::FiletimeFromUnix(pki.valid_not_after));
  // 2000-01-01T00:00:00Z is 125911584000000000 ticks: the epoch shift must be exact.
  EXPECT_EQ(signer::FiletimeFromUnix(946684800), 125911584000000000ULL);
  EXPECT_EQ(signer::LowHalf(125911584000000000ULL), 0x256D4000u);
  EXPECT_EQ(signer::HighHalf(125911584000000000ULL), 0x01BF53EBu);
}

TEST(SignerCertificate, ValidityFollowsTheClock) {
  const auto& pki = vstest::PkiFixture::Get();
  struct Case {
    std::string path;
    bool valid;
  } cases[] = {{pki.valid_p12, true}, {pki.expired_p12, false}, {pki.not_yet_valid_p12, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto cred = signer::OpenPkcs12File(c.path, pki.password);
    EXPECT_EQ(signer::IsWithinValidity(signer::DescribeCertificate(cred->certificate()),
                                       signer::NowAsFiletime()),
              c.valid);
  }
  // The layer's clock decides: fixed a year ahead, the valid certificate has run out.
  auto cred = signer::OpenPkcs12File(pki.valid_p12, pki.password);
  time_t later = time_t(pki.valid_not_after + 86400);
  struct tm tm {};
  gmtime_r(&later, &tm);
  SYSTEMTIME st{WORD(tm.tm_year + 1900), WORD(tm.tm_mon + 1), 0, WORD(tm.tm_mday), 0, 0, 0, 0};
  plat::SetFixedTime(&st, 0);
  bool valid_later = signer::IsWithinValidity(signer::DescribeCertificate(cred->certificate()),
                                              signer::NowAsFiletime());
  plat::SetFixedTime(nullptr, 0);
  EXPECT_FALSE(valid_later);

  signer::CertificateDetails d;
  d.not_before = 100;
  d.not_after = 200;
  EXPECT_TRUE(signer::IsWithinValidity(d, 100));
  EXPECT_TRUE(signer::IsWithinValidity(d, 200));
  EXPECT_FALSE(signer::IsWithinValidity(d, 99));
  EXPECT_FALSE(signer::IsWithinValidity(d, 201));
}

TEST(SignerXml, EnvelopedSignatureVerifiesAndTamperingIsCaught) {
  const auto& pki = vstest::PkiFixture::Get();
  auto cred = signer::OpenPkcs12File(pki.valid_p12, pki.password);
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<DATA><ITEM id=\"a\">申告データ &amp; more</ITEM></DATA>\n";
  std::string out = Text(signer::SignXmlEnveloped(*cred, Bytes(xml), "20240102030405678"));
  EXPECT_NE(out.find("<ITEM id=\"a\">申告データ &amp; more</ITEM>"), std::string::npos);
  EXPECT_NE(out.find("Id=\"20240102030405678\""), std::string::npos);
  EXPECT_NE(out.find("rsa-sha256"), std::string::npos);
  EXPECT_NE(out.find("<X509Certificate>"), std::string::npos);
  EXPECT_TRUE(pki.VerifiesWithXmlsec(out));

  // Without a declaration the text stays UTF-8 rather than turning into character references.
  std::string bare = Text(signer::SignXmlEnveloped(*cred, Bytes(std::string("<a>申告</a>")), ""));
  EXPECT_NE(bare.find("<a>申告<Signature"), std::string::npos);
  EXPECT_TRUE(pki.VerifiesWithXmlsec(bare));

  std::string tampered = out;
  tampered.replace(tampered.find("more"), 4, "less");
  EXPECT_FALSE(pki.VerifiesWithXmlsec(tampered));
}

TEST(SignerXml, DataThatIsNotXmlIsRefused) {
  const auto& pki = vstest::PkiFixture::Get();
  auto cred = signer::OpenPkcs12File(pki.valid_p12, pki.password);
  for (std::string bad : {std::string(), std::string("plain text"), std::string("<a><b></a>"),
                          std::string("<a/><b/>"), std::string("<?xml version=\"1.0\"?>")}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(FailureOf([&] { signer::SignXmlEnveloped(*cred, Bytes(bad), ""); }),
              signer::kInvalidArg);
  }
}

TEST(SignerXml, ExternalEntitiesAreNotRead) {
  const auto& pki = vstest::PkiFixture::Get();
  auto cred = signer::OpenPkcs12File(pki.valid_p12, pki.password);
  vstest::TempDir tmp;
  vstest::WriteFile(tmp.file("secret.txt"), "TOP-SECRET");
  std::string xml = "<!DOCTYPE a [<!ENTITY x SYSTEM \"file://" + tmp.file("secret.txt") +
                    "\">]><a>&x;</a>";
  // The reference stays unexpanded, and a reference cannot be signed: the data is refused.
  EXPECT_EQ(FailureOf([&] { signer::SignXmlEnveloped(*cred, Bytes(xml), ""); }),
            signer::kInvalidArg);
}

TEST(SignerSession, SignsOnlyWithTheLastSuccessfulOpen) {
  const auto& pki = vstest::PkiFixture::Get();
  auto session = NoTokens();
  std::string xml = "<a>1</a>";
  EXPECT_EQ(FailureOf([&] { session.SignXtxData(Bytes(xml), "", ""); }), signer::kNoCertificate);
  session.OpenCertificateFile(pki.valid_p12, pki.password);
  EXPECT_TRUE(pki.VerifiesWithXmlsec(Text(session.SignXtxData(Bytes(xml), "", "id1"))));
  EXPECT_TRUE(pki.VerifiesWithXmlsec(Text(session.SignCertRegistData(Bytes(xml), 1, "", ""))));
  EXPECT_EQ(FailureOf([&] { session.SignCertRegistData(Bytes(xml), 3, "", ""); }),
            signer::kInvalidArg);
  EXPECT_EQ(FailureOf([&] { session.OpenCertificateFile(pki.valid_p12, "wrong"); }),
            signer::kBadPassword);
  EXPECT_EQ(FailureOf([&] { session.SignXtxData(Bytes(xml), "", ""); }), signer::kNoCertificate);
}

TEST(SignerSession, FileFormsSignFileIntoFile) {
  const auto& pki = vstest::PkiFixture::Get();
  vstest::TempDir tmp;
  auto session = NoTokens();
  session.OpenCertificateFile(pki.valid_p12, pki.password);
  vstest::WriteFile(tmp.file("in.xml"), "<TAX><A>1</A></TAX>");
  session.SignXtxFile(tmp.file("in.xml"), tmp.file("out.xml"), "", "");
  EXPECT_TRUE(pki.VerifiesWithXmlsec(vstest::ReadFile(tmp.file("out.xml"))));
  session.SignCertRegistFile(tmp.file("in.xml"), tmp.file("out2.xml"), 2, "", "sid");
  EXPECT_TRUE(pki.VerifiesWithXmlsec(vstest::ReadFile(tmp.file("out2.xml"))));
  EXPECT_EQ(FailureOf([&] {
              session.SignXtxFile(tmp.file("missing.xml"), tmp.file("o.xml"), "", "");
            }),
            signer::kFileNotFound);
  vstest::WriteFile(tmp.file("bad.xml"), "not xml");
  EXPECT_EQ(FailureOf([&] { session.SignXtxFile(tmp.file("bad.xml"), tmp.file("o.xml"), "", ""); }),
            signer::kInvalidArg);
  EXPECT_FALSE(vstest::Exists(tmp.file("o.xml")));
}

TEST(SignerToken, CardOpensWithItsPinAskedFromTheUser) {
  const auto& pki = vstest::PkiFixture::Get();
  std::string token = pki.WriteValidP12("card.p12", "1234");
  std::map<std::string, std::string> registered = {{"Test Card CSP", token},
                                                   {"Gone Card CSP", pki.dir + "/gone.p12"}};
  auto locate = [&](const std::string& p) -> std::optional<std::string> {
    auto it = registered.find(p);
    return it == registered.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  std::optional<std::string> answer;
  int asked = 0;
  std::string asked_caption;
  plat::UserHook old = plat::SetUserHook([&](const plat::Question& q) {
    plat::Answer a;
    ++asked;
    asked_caption = q.caption;
    EXPECT_EQ(q.owner, "SignerPinPrompt");
    a.result = answer ? IDOK : IDCANCEL;
    if (answer) a.text = *answer;
    return a;
  });
  signer::SigningSession session(locate, signer::AskPinThroughUser);

  struct Case {
    const char* provider;
    std::optional<std::string> pin;
    Hresult expected;
    int asks;
  } cases[] = {
      {"Unknown CSP", std::string("1234"), signer::kNoCard, 0},
      {"", std::string("1234"), signer::kNoCard, 0},
      {"Gone Card CSP", std::string("1234"), signer::kNoCard, 0},
      {"Test Card CSP", std::nullopt, signer::kCancelled, 1},
      {"Test Card CSP", std::string("9999"), signer::kWrongPin, 1},
      {"Test Card CSP", std::string("1234"), signer::kOk, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.provider);
    answer = c.pin;
    asked = 0;
    EXPECT_EQ(FailureOf([&] { session.OpenCertificateCsp(c.provider); }), c.expected);
    EXPECT_EQ(asked, c.asks);
  }
  EXPECT_EQ(asked_caption, "Test Card CSP");
  EXPECT_TRUE(pki.VerifiesWithXmlsec(Text(session.SignXtxData(Bytes(std::string("<a/>")), "", ""))));
  plat::SetUserHook(old);
}

}  // namespace
