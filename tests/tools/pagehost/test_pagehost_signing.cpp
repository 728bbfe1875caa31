// The signing library driven through pagehost like a page: the libraries registered into a
// fresh layer root, a certificate chosen and its password given by the script or typed at the
// terminal, an item signed and read back, and the result and certificate objects read through
// dotted paths.
#include <gtest/gtest.h>
#include <signal.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "pkifixture.h"
#include "testsupport.h"
#include "winreg.h"

namespace {

std::string BinDir() {
  const char* bin = std::getenv("VS_TEST_BIN_DIR");
  return bin ? bin : ".";
}

struct PageRun {
  int rc;
  std::string out, err;
  // The value of the first NAME=... line, or "<none>".
  std::string Value(const std::string& name) const {
    std::string key = "\n" + name + "=";
    size_t at = ("\n" + out).find(key);
    if (at == std::string::npos) return "<none>";
    size_t start = at + key.size() - 1;
    return out.substr(start, out.find('\n', start) - start);
  }
};

// UNIX seconds (UTC) as pagehost prints a date.
std::string DateOf(int64_t seconds) {
  time_t t = time_t(seconds);
  tm parts{};
  gmtime_r(&t, &parts);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &parts);
  return buf;
}

class SigningPage : public ::testing::Test {
 protected:
  // Runs the registration and `script` in pagehost; `typed` is what the person types at the
  // terminal (with -i), else standard input is empty and not a terminal.
  PageRun Run(const std::string& script, const std::string* typed = nullptr) {
    std::string page = dir_.file("page.txt"), in = dir_.file("typed.txt");
    vstest::WriteFile(page, "register " + BinDir() + "/components/signer/server/libsigner.so\n" +
                                "register " + BinDir() + "/sigmora/Sigmora.so\n" + script);
    vstest::WriteFile(in, typed ? *typed : "");
    std::string cmd = BinDir() + "/tools/pagehost/pagehost " + (typed ? "-i " : "") + "'" + page +
                      "' <'" + in + "' >'" + dir_.file("out.txt") + "' 2>'" + dir_.file("err.txt") + "'";
    int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, vstest::ReadFile(dir_.file("out.txt")),
            vstest::ReadFile(dir_.file("err.txt"))};
  }

  // The certificate object's lines as pagehost prints them for the fixture's valid file.
  std::string CertificateLines() const {
    char serial[32];
    std::snprintf(serial, sizeof serial, "%llX", static_cast<unsigned long long>(pki_.valid_serial));
    return "Certificate.SubjectName=CN=" + pki_.subject_cn + ", O=" + pki_.subject_o +
           ", C=JP\nCertificate.IssuerName=CN=" + pki_.issuer_cn + ", C=JP\nCertificate.SerialNumber=" + serial +
           "\nCertificate.NotBefore=" + DateOf(pki_.valid_not_before) +
           "\nCertificate.NotAfter=" + DateOf(pki_.valid_not_after) + "\n";
  }

  const vstest::PkiFixture& pki_ = vstest::PkiFixture::Get();
  vstest::TempDir dir_;
  vstest::ScopedEnv root_{"VS_PLAT_ROOT", dir_.path() + "/root"};
  vstest::ScopedEnv prefix_{"VS_PLAT_NAME_PREFIX", "pgsign" + std::to_string(getpid())};
};

const char kCertificateReads[] =
    "get Certificate.SubjectName\nget Certificate.IssuerName\nget Certificate.SerialNumber\n"
    "get Certificate.NotBefore\nget Certificate.NotAfter\n";

TEST_F(SigningPage, SignsAnItemWithAFileAndPasswordAnsweredByTheScript) {
  const std::string xml = "<Form><Item>値 1</Item></Form>";
  PageRun r = Run("create Sigmora.QrvWebSign\n"
                  "call AddData \"form1\" \"" + xml + "\"\n"
                  "answer ok bFileRadio=1 eFileEdit=" + pki_.valid_p12 + "\n"
                  "answer ok \"" + pki_.password + "\"\n"
                  "call SetCertificate \"\" \"\" 1\n"
                  "get SetCertificate.Status\nget SetCertificate.ErrorCode\n" +
                  kCertificateReads +
                  "call DoSign \"FORM1\" 1 false false\n"
                  "get DoSign.Status\nget DoSign.ErrorCode\nget DoSign.ErrorText\n"
                  // Last: the signed XML spans lines up to the end of the output.
                  "call GetData \"form1\"\n");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("SetCertificate=(object)\nSetCertificate.Status=0\nSetCertificate.ErrorCode=0\n" +
                       CertificateLines() + "DoSign=(object)\nDoSign.Status=1\nDoSign.ErrorCode=0\n"
                       "DoSign.ErrorText=\n"),
            std::string::npos)
      << r.out;
  size_t data = r.out.find("GetData=");
  ASSERT_NE(data, std::string::npos);
  std::string signed_xml = r.out.substr(data + 8);
  EXPECT_NE(signed_xml.find("<Item>値 1</Item>"), std::string::npos);
  EXPECT_NE(signed_xml.find("<X509Certificate>"), std::string::npos);
  EXPECT_TRUE(pki_.VerifiesWithXmlsec(signed_xml)) << signed_xml;
  // The password was answered, never shown.
  EXPECT_EQ(r.out.find(pki_.password), std::string::npos);
  EXPECT_EQ(r.err.find(pki_.password), std::string::npos);
}

TEST_F(SigningPage, ItemsColoursAndACancelledSelection) {
  PageRun r = Run("create Sigmora.QrvWebSign\n"
                  "call AddData \"Form1\" \"<a/>\"\n"
                  "call AddData \"FORM1\" \"<b/>\"\n"  // the first AddData wins
                  "call GetData \"form1\"\n"
                  // The page gives 0xRRGGBB; the colour reads back as the stored 0x00BBGGRR.
                  "put SystemColor \"ダイアログ背景\" 255\n"
                  "call SystemColor \"ダイアログ背景\"\n"
                  "answer cancel\n"
                  "call SetCertificate \"\" \"\" 1\n"
                  "get SetCertificate.Status\nget setcertificate.errorcode\nget SetCertificate.ErrorText\n"
                  "call DoSign \"form1\" 1 false false\n"
                  "get DoSign.Status\nget DoSign.ErrorCode\n"
                  "call ClearData\n"
                  "call GetData \"Form1\"\n");
  EXPECT_EQ(r.rc, 1);  // the cleared item is gone: the script stops there
  EXPECT_NE(r.err.find("line 18: GetData"), std::string::npos) << r.err;
  EXPECT_EQ(r.out,
            "AddData=\nAddData=\nGetData=<a/>\nSystemColor=16711680\n"
            "SetCertificate=(object)\nSetCertificate.Status=3\nsetcertificate.errorcode=0\n"
            "SetCertificate.ErrorText=キャンセルされました\n"
            "DoSign=(object)\nDoSign.Status=2\nDoSign.ErrorCode=-1\nClearData=\n");
}

TEST_F(SigningPage, DottedPathsThatLeadNowhereStopTheScript) {
  struct Case {
    const char* statements;
    const char* message;
  } cases[] = {
      {"get NozeishaID.Length\n", "NozeishaID is not an object"},
      {"get Certificate.NoSuch\n", "unknown member NoSuch"},
      {"get Certificate.SubjectName.Length\n", "Certificate.SubjectName is not an object"},
      {"get Certificate.\n", "empty member in Certificate."},
      // Kept objects go with the page object.
      {"call SetCertificate \"\" \"\" 1\nrelease\nget SetCertificate.Status\n", "no object"},
  };
  for (const auto& c : cases) {
    PageRun r = Run(std::string("create Sigmora.QrvWebSign\n") + c.statements);
    EXPECT_EQ(r.rc, 1) << c.statements;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.statements << " -> " << r.err;
  }
}

// A software card registered for a provider the selection dialog offers.
void RegisterCard(const std::string& provider, const std::string& file) {
  HKEY key = nullptr;
  std::string path = "SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider\\" + provider;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  DWORD type = 1;
  RegSetValueExA(key, "Type", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&type), sizeof type);
  RegCloseKey(key);
  path = "Software\\SignerComponent\\Tokens\\" + provider;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(file.c_str()), DWORD(file.size() + 1));
  RegCloseKey(key);
}

TEST_F(SigningPage, APersonAnswersAtTheTerminal) {
  const std::string pin = "card-pin-4321";
  std::string card = pki_.WriteValidP12("card.p12", pin);
  std::filesystem::create_directories(dir_.path() + "/root/tokens");
  std::filesystem::copy_file(card, dir_.path() + "/root/tokens/card.p12");
  RegisterCard("TOSHIBA TARGUSYS CSP v2.0", "tokens/card.p12");

  struct Case {
    const char* what;
    std::string typed;
    const char* status;  // of SetCertificate
    bool certificate;    // whether a certificate was opened
  } cases[] = {
      {"a file and its password", pki_.valid_p12 + "\n" + pki_.password + "\n", "0", true},
      {"a card by its number and its PIN", "1\n" + pin + "\n", "0", true},
      {"a number without a card, then a file", "9\n" + pki_.valid_p12 + "\n" + pki_.password + "\n", "0", true},
      {"an empty line cancels the selection", "\n", "3", false},
      {"the end of input cancels the password", pki_.valid_p12 + "\n", "3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PageRun r = Run(std::string("create Sigmora.QrvWebSign\n"
                                "call SetCertificate \"\" \"\" 1\n"
                                "get SetCertificate.Status\n") +
                        kCertificateReads,
                    &c.typed);
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.Value("SetCertificate.Status"), c.status);
    EXPECT_NE(r.out.find(c.certificate ? CertificateLines() : "Certificate.SubjectName=\n"), std::string::npos)
        << r.out;
    // The dialog's providers as a numbered list; the secrets never shown.
    EXPECT_NE(r.err.find("  1) TDB電子認証局TypeA\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("  2) "), std::string::npos) << r.err;
    for (const std::string& secret : {pki_.password, pin}) {
      EXPECT_EQ(r.out.find(secret), std::string::npos);
      EXPECT_EQ(r.err.find(secret), std::string::npos);
    }
  }
}

// On a real terminal the path typed for the file shows, the password does not.
TEST_F(SigningPage, ThePasswordIsNotEchoedOnATerminal) {
  std::string page = dir_.file("page.txt");
  vstest::WriteFile(page, "register " + BinDir() + "/components/signer/server/libsigner.so\n" +
                              "register " + BinDir() + "/sigmora/Sigmora.so\n"
                              "create Sigmora.QrvWebSign\ncall SetCertificate \"\" \"\" 1\n"
                              "get SetCertificate.Status\n");
  std::string exe = BinDir() + "/tools/pagehost/pagehost";
  int fd = -1;
  pid_t pid = forkpty(&fd, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl(exe.c_str(), "pagehost", page.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  // Reads what the terminal shows until `until` appears or the page ends.
  auto read_until = [&](const std::string& until) {
    char buf[4096];
    while (seen.find(until) == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      // Generous: a sanitizer build on a loaded machine makes its keys slowly, and text typed
      // before the password prompt would be flushed when echo goes off.
      if (poll(&p, 1, 120000) <= 0) return;
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) return;
      seen.append(buf, size_t(n));
    }
  };
  read_until("certificate file (empty: cancel): ");
  std::string typed = pki_.valid_p12 + "\n";
  ASSERT_EQ(write(fd, typed.data(), typed.size()), ssize_t(typed.size()));
  read_until("end of input cancels): ");
  typed = pki_.password + "\n";
  ASSERT_EQ(write(fd, typed.data(), typed.size()), ssize_t(typed.size()));
  read_until("SetCertificate.Status=");
  read_until("\n");
  // Take what the page still writes until it closes the terminal; a page still running after
  // that is ended, so the test fails instead of hanging.
  read_until(std::string(1, '\0'));
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 2400 && done == 0; ++i) {  // two minutes: a sanitizer build ends slowly
    done = waitpid(pid, &status, WNOHANG);
    if (done == 0) poll(nullptr, 0, 50);
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "pagehost did not end";
  }
  close(fd);
  EXPECT_NE(seen.find(pki_.valid_p12), std::string::npos) << seen;
  EXPECT_NE(seen.find("SetCertificate.Status=0"), std::string::npos) << seen;
  EXPECT_EQ(seen.find(pki_.password), std::string::npos) << seen;
}

}  // namespace
