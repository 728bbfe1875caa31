// The signing component's core: opening PKCS#12 files and software tokens, what it tells about
// a certificate, and the enveloped signatures that a standard verifier must accept.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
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

// Runs f and turns a SignerFailure into its HRESULT, or gives kOk when f returns normally. Any
// other exception passes through to the test.
template <typename F>
Hresult FailureOf(F&& f) {
  try {
    f();
  } catch (const signer::SignerFailure& e) {
    return e.hr();
  }
  return signer::kOk;
}

// A view over the string's bytes that is valid only while the string lives, which is why callers
// pass it straight into the call.
std::span<const unsigned char> Bytes(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}
std::string Text(const std::vector<unsigned char>& v) { return std::string(v.begin(), v.end()); }

// Widens each byte to one UTF-16 unit, which yields the right text only for ASCII input.
std::u16string U16(const std::string& utf8) {
  // The fixture's names are ASCII apart from the holder's, which the test spells out.
  return std::u16string(utf8.begin(), utf8.end());
}

// Runs `work` in a child process under the resource limit given (a CPU-time limit bounds what
// a fault would cost; a file-size limit makes writes fail part-way, SIGXFSZ being ignored) and
// gives back its result, or nothing when the child did not finish.
template <typename F>
std::optional<Hresult> InChild(int resource, rlim_t limit, F&& work) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  pid_t pid = fork();
  if (pid == 0) {
    // The child keeps only the write end of the pipe.
    close(fds[0]);
    // Core dumps are turned off, so a child killed by a limit leaves no core file behind.
    struct rlimit no_core {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // The soft limit is the one given and the hard limit is unbounded. When the CPU soft limit
    // runs out, the kernel signals the child and it ends without writing anything.
    struct rlimit lim {limit, RLIM_INFINITY};
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(resource, &lim);
    Hresult hr = FailureOf(work);
    // _exit skips the destructors and exit handlers of the forked copy of the test process. The
    // exit code only records whether the result got through the pipe.
    _exit(write(fds[1], &hr, sizeof hr) == sizeof hr ? 0 : 1);
  }
  // The parent must close its own write end; otherwise the read below would never reach
  // end-of-file when the child dies without writing.
  close(fds[1]);
  Hresult hr = 0;
  // A child that died early has written nothing, so read returns 0 and the result is nullopt. A
  // failed fork (pid < 0) also gives nullopt.
  bool got = pid > 0 && read(fds[0], &hr, sizeof hr) == sizeof hr;
  close(fds[0]);
  int status = 0;
  // Reaps the child, so no zombie is left once the test goes on.
  if (pid > 0) waitpid(pid, &status, 0);
  return got ? std::optional<Hresult>(hr) : std::nullopt;
}

// Lists only the names directly inside the folder, not its subfolders. Comparing these sets before
// and after a call shows whether any temporary file was left behind.
std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.insert(e.path().filename().string());
  return names;
}

// What this process has read from files so far (the kernel's count).
uint64_t BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  // The file holds "key: value" lines, so reading word-then-number pairs finds "rchar:". The
  // result is 0 when that line is absent.
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

// i2d_PKCS12 allocates the buffer because der starts out null. A failed encoding (n <= 0) gives an
// empty string.
std::string Der(PKCS12* p12) {
  unsigned char* der = nullptr;
  int n = i2d_PKCS12(p12, &der);
  std::string bytes(reinterpret_cast<char*>(der), n > 0 ? size_t(n) : 0);
  OPENSSL_free(der);
  return bytes;
}

// The fixture's valid file with its MAC's iteration count replaced (the MAC itself stays the
// one made with the original count).
std::string WithMacIterations(const std::string& valid_p12, int64_t iterations) {
  std::string bytes = vstest::ReadFile(valid_p12);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  PKCS12* p12 = d2i_PKCS12(nullptr, &p, long(bytes.size()));
  const ASN1_INTEGER* iter = nullptr;
  // The accessor hands back a pointer to the MAC's own iteration count, which is overwritten in
  // place before the structure is encoded again.
  PKCS12_get0_mac(nullptr, nullptr, nullptr, &iter, p12);
  ASN1_INTEGER_set_int64(const_cast<ASN1_INTEGER*>(iter), iterations);
  std::string out = Der(p12);
  PKCS12_free(p12);
  return out;
}

// A file without a MAC whose one encrypted piece names `alg` (consumed): an encrypted part,
// or a shrouded key bag in a plain part. Its "encrypted" bytes are filler, so nothing costly
// is done to make it; a reader must refuse it before decrypting anything.
std::string WithEncryption(X509_ALGOR* alg, bool key_bag) {
  ASN1_OCTET_STRING* filler = ASN1_OCTET_STRING_new();
  ASN1_OCTET_STRING_set(filler, reinterpret_cast<const unsigned char*>("0123456789abcdef"), 16);
  PKCS7* part = nullptr;
  if (key_bag) {
    X509_SIG* sig = X509_SIG_new();
    X509_ALGOR* sig_alg = nullptr;
    ASN1_OCTET_STRING* sig_data = nullptr;
    // X509_SIG_getm gives back the signature's own algorithm and data fields, which are then
    // filled in place.
    X509_SIG_getm(sig, &sig_alg, &sig_data);
    X509_ALGOR_copy(sig_alg, alg);
    ASN1_OCTET_STRING_set(sig_data, filler->data, filler->length);
    STACK_OF(PKCS12_SAFEBAG)* bags = sk_PKCS12_SAFEBAG_new_null();
    // The bag takes ownership of sig, so freeing the bag list also frees it.
    sk_PKCS12_SAFEBAG_push(bags, PKCS12_SAFEBAG_create0_pkcs8(sig));
    // Packing encodes the bags into the part, after which the list itself can be freed.
    part = PKCS12_pack_p7data(bags);
    sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
  } else {
    part = PKCS7_new();
    PKCS7_set_type(part, NID_pkcs7_encrypted);
    // Setting the type allocated the encrypted content, whose fields are filled in here.
    PKCS7_ENC_CONTENT* content = part->d.encrypted->enc_data;
    content->content_type = OBJ_nid2obj(NID_pkcs7_data);
    X509_ALGOR_copy(content->algorithm, alg);
    content->enc_data = ASN1_OCTET_STRING_dup(filler);
  }
  ASN1_OCTET_STRING_free(filler);
  // alg is consumed here; both branches worked on copies of it.
  X509_ALGOR_free(alg);
  STACK_OF(PKCS7)* parts = sk_PKCS7_new_null();
  sk_PKCS7_push(parts, part);
  // The one part becomes the authenticated safe of a PKCS#12 file to which no MAC is added.
  PKCS12* p12 = PKCS12_add_safes(parts, NID_pkcs7_data);
  sk_PKCS7_pop_free(parts, PKCS7_free);
  std::string out = Der(p12);
  PKCS12_free(p12);
  return out;
}

// A PKCS#12-scheme algorithm with a fixed 8-byte salt and the given number of rounds.
X509_ALGOR* Pbe(int nid, int iterations) {
  return PKCS5_pbe_set(nid, iterations, reinterpret_cast<const unsigned char*>("saltsalt"), 8);
}
// PBES2 using PBKDF2 over HMAC-SHA256 with AES-256-CBC, a fixed salt and a fixed IV, and the given
// number of rounds.
X509_ALGOR* Pbkdf2(int iterations) {
  unsigned char salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  unsigned char iv[16] = {};
  return PKCS5_pbe2_set_iv(EVP_aes_256_cbc(), iterations, salt, 8, iv, NID_hmacWithSHA256);
}

// A session whose token locator and PIN source both return nothing, so only certificate files can
// be opened through it.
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
  // A folder counts as a missing file. An empty password on a file that has a password counts as a
  // wrong password, not as an invalid file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FailureOf([&] { signer::OpenPkcs12File(c.path, c.password); }), c.expected);
  }
}

TEST(SignerOpen, OversizedFilesAreInvalidBeforeTheyAreRead) {
  const auto& pki = vstest::PkiFixture::Get();
  vstest::TempDir tmp;
  std::string valid = vstest::ReadFile(pki.valid_p12);
  // A valid start, then nothing but holes: the size alone refuses it, before any reading.
  std::string big = tmp.file("big.p12");
  vstest::WriteFile(big, valid);
  ASSERT_EQ(truncate(big.c_str(), off_t(signer::kMaxCertificateFileBytes * 16)), 0);
  std::string just_over = tmp.file("over.p12");
  vstest::WriteFile(just_over, valid);
  // A file one byte past the bound is enough to be refused.
  ASSERT_EQ(truncate(just_over.c_str(), off_t(signer::kMaxCertificateFileBytes + 1)), 0);

  struct Case {
    const char* what;
    std::string path;
  } cases[] = {{"sparse 64 MiB", big}, {"one byte over the bound", just_over}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    uint64_t before = BytesReadSoFar();
    EXPECT_EQ(FailureOf([&] { signer::OpenPkcs12File(c.path, pki.password); }),
              signer::kCertFileInvalid);
    // Less than 1 MiB was read during the attempt, so the file was judged by its size and not by
    // its contents.
    EXPECT_LT(BytesReadSoFar() - before, uint64_t(1) << 20);
  }
}

TEST(SignerOpen, BytesAfterTheStructureOpenAndSignAsTheFileWithoutThem) {
  const auto& pki = vstest::PkiFixture::Get();
  vstest::TempDir tmp;
  std::string valid = vstest::ReadFile(pki.valid_p12);
  // The same signature ID gives the same bytes: the signature is deterministic for one key.
  const std::string xml = "<TAX><A>1</A></TAX>";
  auto session = NoTokens();
  session.OpenCertificateFile(pki.valid_p12, pki.password);
  std::string expected = Text(session.SignXtxData(Bytes(xml), "", "20240102030405678"));
  ASSERT_TRUE(pki.VerifiesWithXmlsec(expected));

  std::string padded = tmp.file("padded.p12");
  vstest::WriteFile(padded, valid);
  // Zero padding up to exactly the bound must still be accepted, because the bound allows a file
  // of that size.
  ASSERT_EQ(truncate(padded.c_str(), off_t(signer::kMaxCertificateFileBytes)), 0);
  struct Case {
    const char* what;
    std::string path;
  } cases[] = {
      {"a newline", tmp.file("lf.p12")},
      {"a CR LF", tmp.file("crlf.p12")},
      {"a few bytes", tmp.file("text.p12")},
      {"zeros up to the bound", padded},
  };
  vstest::WriteFile(cases[0].path, valid + "\n");
  vstest::WriteFile(cases[1].path, valid + "\r\n");
  vstest::WriteFile(cases[2].path, valid + "trailing bytes");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto other = NoTokens();
    // Trailing bytes must not turn a wrong password into an invalid-file result.
    EXPECT_EQ(FailureOf([&] { other.OpenCertificateFile(c.path, "not-the-password"); }),
              signer::kBadPassword);
    Hresult opened = FailureOf([&] { other.OpenCertificateFile(c.path, pki.password); });
    EXPECT_EQ(opened, signer::kOk);
    if (opened == signer::kOk) {
      // The same data signed under the same ID gives the clean file's bytes, so the trailing bytes
      // changed nothing in the key or certificate that was read.
      EXPECT_EQ(Text(other.SignXtxData(Bytes(xml), "", "20240102030405678")), expected);
    }
  }
}

TEST(SignerOpen, HugeIterationCountsAreInvalidBeforeAnyDerivation) {
  const auto& pki = vstest::PkiFixture::Get();
  vstest::TempDir tmp;
  const int kHuge = 0x7FFFFFFF;
  // Files without a MAC are decrypted under the empty password only, so those cases use it.
  struct Case {
    const char* what;
    std::string bytes;
    std::string password;
  } cases[] = {
      {"MAC of 2^31-1", WithMacIterations(pki.valid_p12, kHuge), pki.password},
      {"MAC just over ten million", WithMacIterations(pki.valid_p12, 10'000'001), pki.password},
      {"encrypted part, PKCS#12 scheme",
       WithEncryption(Pbe(NID_pbe_WithSHA1And40BitRC2_CBC, kHuge), false), ""},
      {"encrypted part, PBKDF2", WithEncryption(Pbkdf2(kHuge), false), ""},
      {"key bag, PKCS#12 scheme",
       WithEncryption(Pbe(NID_pbe_WithSHA1And3_Key_TripleDES_CBC, kHuge), true), ""},
      {"key bag, PBKDF2", WithEncryption(Pbkdf2(kHuge), true), ""},
  };
  // Numbers the cases so that each one writes a file with a distinct name.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // If the child is killed by the CPU limit, InChild gives nullopt and the expectation fails, so
    // a slow refusal shows up as a failure rather than as a long run.
    std::string path = tmp.file("costly" + std::to_string(n++) + ".p12");
    vstest::WriteFile(path, c.bytes);
    // Refused at once; a derivation of that many rounds would take minutes, so the child
    // gets a minute of processor time at most.
    EXPECT_EQ(InChild(RLIMIT_CPU, 60, [&] { signer::OpenPkcs12File(path, c.password); }),
              signer::kCertFileInvalid);
  }
}

TEST(SignerOpen, EmptyPasswordFileOpensWithEmptyPassword) {
  const auto& pki = vstest::PkiFixture::Get();
  // The fixture writes the valid key and certificate protected by an empty password.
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
  // 125911584000000000 is 0x01BF53EB256D4000, so its low 32 bits are 0x256D4000 and its high 32
  // bits are 0x01BF53EB.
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
  // One day past the end of the validity.
  time_t later = time_t(pki.valid_not_after + 86400);
  struct tm tm {};
  gmtime_r(&later, &tm);
  // Taking midnight of that UTC day loses at most 86399 seconds, so the fixed time still lies at
  // least one second after not_after. The fields are year, month, day of week 0, day, and then a
  // zero time of day.
  SYSTEMTIME st{WORD(tm.tm_year + 1900), WORD(tm.tm_mon + 1), 0, WORD(tm.tm_mday), 0, 0, 0, 0};
  plat::SetFixedTime(&st, 0);
  bool valid_later = signer::IsWithinValidity(signer::DescribeCertificate(cred->certificate()),
                                              signer::NowAsFiletime());
  // The clock is released before the expectation, so a failure does not leave it fixed for later
  // tests.
  plat::SetFixedTime(nullptr, 0);
  EXPECT_FALSE(valid_later);

  signer::CertificateDetails d;
  d.not_before = 100;
  d.not_after = 200;
  // Both ends of the range count as valid, and one tick outside either end does not.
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
  // The signature ID that was passed in appears as the Id attribute.
  EXPECT_NE(out.find("Id=\"20240102030405678\""), std::string::npos);
  EXPECT_NE(out.find("rsa-sha256"), std::string::npos);
  EXPECT_NE(out.find("<X509Certificate>"), std::string::npos);
  EXPECT_TRUE(pki.VerifiesWithXmlsec(out));

  // Without a declaration the text stays UTF-8 rather than turning into character references.
  std::string bare = Text(signer::SignXmlEnveloped(*cred, Bytes(std::string("<a>申告</a>")), ""));
  EXPECT_NE(bare.find("<a>申告<Signature"), std::string::npos);
  EXPECT_TRUE(pki.VerifiesWithXmlsec(bare));

  std::string tampered = out;
  // Changing one word of the signed content must make verification fail.
  tampered.replace(tampered.find("more"), 4, "less");
  EXPECT_FALSE(pki.VerifiesWithXmlsec(tampered));
}

TEST(SignerXml, DataThatIsNotXmlIsRefused) {
  const auto& pki = vstest::PkiFixture::Get();
  auto cred = signer::OpenPkcs12File(pki.valid_p12, pki.password);
  // Empty data, plain text, mismatched tags, two root elements and a declaration with no element
  // are all refused with the same result.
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
  // Nothing has been opened yet.
  EXPECT_EQ(FailureOf([&] { session.SignXtxData(Bytes(xml), "", ""); }), signer::kNoCertificate);
  session.OpenCertificateFile(pki.valid_p12, pki.password);
  EXPECT_TRUE(pki.VerifiesWithXmlsec(Text(session.SignXtxData(Bytes(xml), "", "id1"))));
  EXPECT_TRUE(pki.VerifiesWithXmlsec(Text(session.SignCertRegistData(Bytes(xml), 1, "", ""))));
  // A kind of 3 is refused, while kind 1 here and kind 2 in the other tests sign.
  EXPECT_EQ(FailureOf([&] { session.SignCertRegistData(Bytes(xml), 3, "", ""); }),
            signer::kInvalidArg);
  // A failed open drops the certificate that was opened before it, so the signing that follows
  // fails just as it did at the start.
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
  // A refused input leaves no output file behind.
  EXPECT_FALSE(vstest::Exists(tmp.file("o.xml")));

  // In place: the file becomes its signed form and keeps its permissions.
  vstest::WriteFile(tmp.file("self.xml"), "<TAX><A>2</A></TAX>");
  ASSERT_EQ(chmod(tmp.file("self.xml").c_str(), 0640), 0);
  session.SignXtxFile(tmp.file("self.xml"), tmp.file("self.xml"), "", "");
  EXPECT_TRUE(pki.VerifiesWithXmlsec(vstest::ReadFile(tmp.file("self.xml"))));
  struct stat st {};
  ASSERT_EQ(stat(tmp.file("self.xml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // A file is read and written in the encoding it declares.
  std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<TAX>caf\xE9</TAX>";
  vstest::WriteFile(tmp.file("latin1.xml"), latin1);
  session.SignXtxFile(tmp.file("latin1.xml"), tmp.file("latin1.xml"), "", "");
  std::string signed_latin1 = vstest::ReadFile(tmp.file("latin1.xml"));
  // The é stays the single byte 0xE9 in the signed output, so the declared encoding is kept when
  // the file is written.
  EXPECT_NE(signed_latin1.find("<TAX>caf\xE9<Signature"), std::string::npos);
  EXPECT_TRUE(pki.VerifiesWithXmlsec(signed_latin1));
}

TEST(SignerSession, AFailedWriteLeavesTheDestinationAsItWas) {
  const auto& pki = vstest::PkiFixture::Get();
  auto session = NoTokens();
  session.OpenCertificateFile(pki.valid_p12, pki.password);
  const std::string source = "<TAX><A>original</A></TAX>";
  struct Case {
    const char* what;
    const char* destination;            // beside "in.xml", the file signed
    std::optional<std::string> before;  // the destination's bytes before (none: no file)
  } cases[] = {
      {"in place", "in.xml", source},
      {"over another file", "out.xml", std::string("<OLD>kept</OLD>")},
      {"a new file", "new.xml", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh folder, so the file sets compared belong to this case alone.
    vstest::TempDir tmp;
    vstest::WriteFile(tmp.file("in.xml"), source);
    // In the in-place case the destination is the source itself, which already holds its bytes.
    if (c.before && std::string(c.destination) != "in.xml")
      vstest::WriteFile(tmp.file(c.destination), *c.before);
    // fork copies the session into the child, so the child's failed attempt leaves the parent's
    // session as it was.
    std::set<std::string> files = FilesIn(tmp.path());
    // The signed document (certificate included) is several KiB; 1 KiB of it gets written.
    EXPECT_EQ(InChild(RLIMIT_FSIZE, 1024,
                      [&] { session.SignXtxFile(tmp.file("in.xml"), tmp.file(c.destination), "", ""); }),
              signer::kWriteFault);
    // No temporary or partial file remains, and both the source and the destination keep their old
    // bytes.
    EXPECT_EQ(FilesIn(tmp.path()), files);
    EXPECT_EQ(vstest::ReadFile(tmp.file("in.xml")), source);
    if (c.before) {
      EXPECT_EQ(vstest::ReadFile(tmp.file(c.destination)), *c.before);
    }
  }
}

TEST(SignerToken, CardOpensWithItsPinAskedFromTheUser) {
  const auto& pki = vstest::PkiFixture::Get();
  std::string token = pki.WriteValidP12("card.p12", "1234");
  // "Gone Card CSP" is registered, but its file does not exist.
  std::map<std::string, std::string> registered = {{"Test Card CSP", token},
                                                   {"Gone Card CSP", pki.dir + "/gone.p12"}};
  auto locate = [&](const std::string& p) -> std::optional<std::string> {
    auto it = registered.find(p);
    return it == registered.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  std::optional<std::string> answer;
  int asked = 0;
  std::string asked_caption;
  // Counts the prompts and records the last caption. The hook answers OK with the PIN when one is
  // set and cancels otherwise.
  plat::UserHook old = plat::SetUserHook([&](const plat::Question& q) {
    plat::Answer a;
    ++asked;
    asked_caption = q.caption;
    EXPECT_EQ(q.owner, "SignerPinPrompt");
    a.result = answer ? IDOK : IDCANCEL;
    if (answer) a.text = *answer;
    return a;
  });
  // Tokens are located through the map, and the PIN is asked for through the user hook.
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
  // Providers that are unknown, empty or whose file is gone fail with kNoCard and no prompt; only
  // the registered card prompts, once per attempt.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.provider);
    answer = c.pin;
    asked = 0;
    EXPECT_EQ(FailureOf([&] { session.OpenCertificateCsp(c.provider); }), c.expected);
    EXPECT_EQ(asked, c.asks);
  }
  // The prompt's caption is the provider's name.
  EXPECT_EQ(asked_caption, "Test Card CSP");
  // The last case opened the card, so signing uses the card's certificate.
  EXPECT_TRUE(pki.VerifiesWithXmlsec(Text(session.SignXtxData(Bytes(std::string("<a/>")), "", ""))));
  plat::SetUserHook(old);
}

}  // namespace
