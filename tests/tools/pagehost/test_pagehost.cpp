// pagehost end to end: registration into a fresh layer root, a page script of PARAM tags,
// puts and gets, a second control in another process, questions and waits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testsupport.h"

namespace {

// The root of the built binaries comes from VS_TEST_BIN_DIR, else the current directory; every
// tool and library path below is built on it.
std::string BinDir() {
  const char* bin = getenv("VS_TEST_BIN_DIR");
  return bin ? bin : ".";
}
std::string PageHost() { return BinDir() + "/tools/pagehost/pagehost"; }
std::string Library() { return BinDir() + "/ventrapo/control/libventrapo.so"; }

std::string ServiceSim() { return BinDir() + "/tools/servicesim/servicesim"; }

// A running pagehost (or another program) fed line by line through its standard input.
class Page {
 public:
  // Forks a child whose standard input, output and error are three pipes, adds the given
  // NAME=VALUE entries to its environment with putenv, then runs the program with its arguments;
  // if execv fails the child exits 127, which Finish returns as the exit code.
  explicit Page(const std::vector<std::string>& env, const std::vector<std::string>& args = {},
                const std::string& program = PageHost()) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      // After dup2 only descriptors 0, 1 and 2 may stay open in the child: a child still holding
      // in[1] would never see end of input on its standard input once the parent closes its end.
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    // The parent closes the ends the child uses, so reads on out[0] and err[0] reach end of file
    // when the child exits.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    to_ = fdopen(in[1], "w");
    from_ = fdopen(out[0], "r");
    err_ = err[0];
  }
  // Finish sets to_ to null, so a Page already finished is not closed twice; one left early by a
  // failed assertion still has its pipes closed and its child reaped here.
  ~Page() {
    if (to_) Finish();
  }
  // Each line is flushed at once, so a ReadLine that follows can get the child's answer to it.
  void Send(const std::string& line) {
    std::fputs((line + "\n").c_str(), to_);
    std::fflush(to_);
  }
  // Blocks until a whole line or end of file; a line longer than 4095 bytes comes back in several
  // pieces.
  std::string ReadLine() {
    char buf[4096];
    if (!std::fgets(buf, sizeof buf, from_)) return "<eof>";
    std::string s(buf);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  // Closes the script; returns the exit code. Out and err receive what was left.
  int Finish(std::string* out = nullptr, std::string* err = nullptr) {
    // Closing the child's standard input ends the script; standard output is then read to end of
    // file, and standard error after it.
    std::fclose(to_);
    to_ = nullptr;
    std::string rest;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, from_)) > 0) rest.append(buf, n);
    std::fclose(from_);
    std::string e;
    ssize_t r;
    while ((r = read(err_, buf, sizeof buf)) > 0) e.append(buf, size_t(r));
    close(err_);
    int status = 0;
    // The child is reaped only after both pipes are drained; a child ended by a signal gives -1.
    waitpid(pid_, &status, 0);
    if (out) *out = rest;
    if (err) *err = e;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_;
  FILE* to_;
  FILE* from_;
  int err_;
};

class PageHostTest : public ::testing::Test {
 protected:
  vstest::TempDir dir;
  // Each test gets its own layer root inside its temporary directory, so registrations and logs of
  // one test never reach another.
  std::vector<std::string> Env() const {
    return {"VS_PLAT_ROOT=" + dir.path() + "/root", "VS_PLAT_CLOCK_FACTOR=50"};
  }
  // Sends the whole script at once and closes it; out receives all of the child's standard output.
  int Run(const std::string& script, std::string* out, std::string* err = nullptr,
          const std::vector<std::string>& args = {}) {
    Page p(Env(), args);
    p.Send(script);
    std::string e;
    int rc = p.Finish(out, &e);
    if (err) *err = e;
    return rc;
  }
};

// Long values come back cut: the 300-character UserID as 255, the 100-character JobID as 63 and
// the 20-digit SoshikiKbn as its first 15 digits, while the ComServer URL splits into host h, port
// 8443 and HttpOrHttps=1.
TEST_F(PageHostTest, RegistersPerUserAndPerMachineAndReadsBackEveryProperty) {
  const std::string reads =
      "param ComServer https://h:8443/ctx\n"
      "param UserID " + std::string(300, 'u') + "\n"
      "param JobID " + std::string(100, 'j') + "\n"
      "param SoshikiKbn 12345678901234567890\n"
      "create Ventrapo.pelboprn\n"
      "get ComServer\nget ComServer_Port\nget ComServer_HttpOrHttps\nget UserID\nget JobID\n"
      "get SoshikiKbn\nget MultiplexExec\n"
      "put KaishaNCD \"k 1\"\nget KaishaNCD\n"
      "put DebugLogMode -2\nget DebugLogMode\n"
      "put ComServer_Port 8080\nget ComServer_Port\n"
      "get Enabled\n"
      "release\n";
  const std::string expected = "ComServer=h\nComServer_Port=8443\nComServer_HttpOrHttps=1\nUserID=" +
                               std::string(255, 'u') + "\nJobID=" + std::string(63, 'j') +
                               "\nSoshikiKbn=123456789012345\nMultiplexExec=0\nKaishaNCD=k 1\n"
                               "DebugLogMode=-2\nComServer_Port=8080\nEnabled=False\n";
  // " user" registers per user and is checked in HKCU.reg; the empty mode registers per machine
  // and is checked in HKLM.reg.
  for (const char* mode : {" user", ""}) {
    SCOPED_TRACE(mode);
    std::string out, err;
    ASSERT_EQ(Run("register " + Library() + mode + "\n" + reads, &out, &err), 0) << err;
    EXPECT_EQ(out, expected);
    std::string file = dir.path() + (*mode ? "/root/registry/HKCU.reg" : "/root/registry/HKLM.reg");
    // The class id string present in the hive shows the registration; after unregister it must be
    // absent.
    EXPECT_NE(vstest::ReadFile(file).find("C6459035-80C1-4EE7-8C2E-CCED61FBF075"), std::string::npos);
    ASSERT_EQ(Run("unregister " + Library() + mode + "\n", &out, &err), 0) << err;
    EXPECT_EQ(vstest::ReadFile(file).find("C6459035-80C1-4EE7-8C2E-CCED61FBF075"), std::string::npos);
  }
  std::string out, err;
  EXPECT_EQ(Run("create Ventrapo.pelboprn\n", &out, &err), 1);  // nothing registered any more
  EXPECT_NE(err.find("line 1: ProgID Ventrapo.pelboprn is not registered (0x800401F3): register its "
                     "library first with the statement 'register LIBRARY [user]'"),
            std::string::npos)
      << err;
}

TEST_F(PageHostTest, SecondControlInAnotherProcessIsInert) {
  std::string out, err;
  ASSERT_EQ(Run("register " + Library() + " user\n", &out, &err), 0) << err;
  // The first control stays alive in its own process; reading its MultiplexExec answer ensures it
  // exists before the second process starts.
  Page first(Env());
  first.Send("create Ventrapo.pelboprn");
  first.Send("put WorkFolder \"" + dir.path() + "/\"");
  first.Send("get MultiplexExec");
  ASSERT_EQ(first.ReadLine(), "MultiplexExec=0");

  // The second control reports MultiplexExec=1 and ConnectTimeOut=0, and its Command put is not
  // kept: it reads back empty.
  ASSERT_EQ(Run("create Ventrapo.pelboprn\nget MultiplexExec\nget ConnectTimeOut\n"
                "put Command ExecBatPrint\nget Command\nrelease\n",
                &out, &err),
            0)
      << err;
  EXPECT_EQ(out, "MultiplexExec=1\nConnectTimeOut=0\nCommand=\n");

  first.Send("put Command Mine");
  first.Send("get Command");
  EXPECT_EQ(first.ReadLine(), "Command=Mine");
  first.Send("release");
  ASSERT_EQ(first.Finish(&out, &err), 0) << err;
  // Only the first control's release reached the log.
  std::string log = vstest::ReadFile(dir.path() + "/RorAZevo.Log");
  EXPECT_EQ(log.find("ExecBatPrint"), std::string::npos);
  EXPECT_NE(log.find("Mine"), std::string::npos);

  // Once the first control is released, a new one is no longer multiplexed.
  ASSERT_EQ(Run("create Ventrapo.pelboprn\nget MultiplexExec\n", &out, &err), 0) << err;
  EXPECT_EQ(out, "MultiplexExec=0\n");
}

TEST_F(PageHostTest, QuestionsAreAnsweredFromTheScript) {
  std::string out, err;
  ASSERT_EQ(Run("register " + Library() + " user\n", &out, &err), 0) << err;
  // The answer is queued before the statements that may raise a question.
  ASSERT_EQ(Run("create Ventrapo.pelboprn\nanswer ok\nput DrawMode 3\nget DrawMode\n", &out, &err), 0) << err;
  EXPECT_EQ(out, "DrawMode=3\n");
  // The control's message box reached the host's user.
  EXPECT_NE(err.find("aaaa"), std::string::npos) << err;
}

TEST_F(PageHostTest, WaitsOnTheLayerClockAndGivesUp) {
  std::string out, err;
  ASSERT_EQ(Run("register " + Library() + " user\n", &out, &err), 0) << err;
  ASSERT_EQ(Run("create Ventrapo.pelboprn\nwait ExecDone 0\nwait ExecDone 1 60000\nget ExecDone\n", &out, &err), 1);
  EXPECT_NE(err.find("line 3: wait: ExecDone is still '0' after 60000 ms"), std::string::npos) << err;
  EXPECT_EQ(out, "");  // stopped before the get
}

TEST_F(PageHostTest, BadStatementsStopTheScriptWithTheLine) {
  std::string out, err;
  const std::pair<const char*, const char*> cases[] = {
      {"frobnicate\n", "line 1: unknown statement frobnicate"},
      {"get UserID\n", "line 1: no object"},
      {"put \"unterminated\n", "line 1: unterminated quote"},
      {"# comment\n\nparam OnlyName\n", "line 3: usage: param NAME VALUE"},
      {"answer perhaps\n", "line 1: unknown answer perhaps"},
      {"register /nonexistent/lib.so\n", "line 1: cannot load"},
  };
  for (auto& [script, message] : cases) {
    EXPECT_EQ(Run(script, &out, &err), 1) << script;
    EXPECT_NE(err.find(message), std::string::npos) << script << " -> " << err;
  }
  // Registered first: an unknown member can only be reported once an object exists.
  ASSERT_EQ(Run("register " + Library() + " user\n", &out, &err), 0) << err;
  EXPECT_EQ(Run("create Ventrapo.pelboprn\nget NoSuchProperty\n", &out, &err), 1);
  EXPECT_NE(err.find("line 2: unknown member NoSuchProperty"), std::string::npos) << err;
}

// A command the control does not know is stored and named on standard error; the script goes
// on. With -v the control's Shift-JIS debug log reaches standard error as UTF-8 lines.
TEST_F(PageHostTest, UnknownCommandIsNamedAndTheDebugLogIsEchoed) {
  std::string out, err;
  ASSERT_EQ(Run("register " + Library() + " user\n", &out, &err), 0) << err;
  const std::string script = "create Ventrapo.pelboprn\nput WorkFolder \"" + dir.path() +
                             "/work/\"\nput Command \"ExecBatPrnt\"\nget Command\n"
                             "put Command getcomputername\nrelease\n";
  ASSERT_EQ(Run(script, &out, &err, {"-v"}), 0) << err;
  EXPECT_EQ(out, "Command=ExecBatPrnt\n");
  const std::string named = "Command \"ExecBatPrnt\" is none of the control's commands";
  EXPECT_NE(err.find(named), std::string::npos) << err;
  // find equal to rfind means the message appears once, so the known command getcomputername
  // produced none.
  EXPECT_EQ(err.find("is none of"), err.rfind("is none of")) << "a known command, in any case, is quiet";
  EXPECT_NE(err.find("log: "), std::string::npos) << err;
  EXPECT_NE(err.find("プロパイティ呼び出し　m_Command=ExecBatPrnt"), std::string::npos) << err;

  // Without -v the log stays in its file.
  ASSERT_EQ(Run(script, &out, &err), 0) << err;
  EXPECT_EQ(err.find("log: "), std::string::npos) << err;
}

// Both tools follow the usual conventions: --help on standard output with status 0, --version,
// and an unknown argument named on standard error with status 2.
TEST_F(PageHostTest, CommandLineConventionsOfBothTools) {
  // An empty out or err expectation is always found, so it checks nothing on that stream.
  struct Case {
    std::string program;
    std::vector<std::string> args;
    int status;
    const char* out;  // expected in standard output
    const char* err;  // expected in standard error
  } cases[] = {
      {PageHost(), {"--help"}, 0, "wait NAME VALUE [LIMIT-MS]", ""},
      {PageHost(), {"--version"}, 0, "pagehost 1.", ""},
      {PageHost(), {"--bogus"}, 2, "", "pagehost: unknown option '--bogus'"},
      {PageHost(), {"a.txt", "b.txt"}, 2, "", "pagehost: a second script 'b.txt'"},
      {ServiceSim(), {"--help"}, 0, "--scenario FILE", ""},
      {ServiceSim(), {"--version"}, 0, "servicesim 1.", ""},
      {ServiceSim(), {"--port", "8080"}, 2, "", "servicesim: unknown argument '--port'"},
      {ServiceSim(), {"--scenario"}, 2, "", "servicesim: --scenario needs a value"},
      {ServiceSim(), {"--record", "r.jsonl"}, 2, "", "servicesim: --scenario FILE is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.args[0]);
    // No script is sent; Finish closes standard input at once, so a tool that reads its script
    // sees end of input.
    Page p(Env(), c.args, c.program);
    std::string out, err;
    EXPECT_EQ(p.Finish(&out, &err), c.status);
    EXPECT_NE(out.find(c.out), std::string::npos) << out;
    EXPECT_NE(err.find(c.err), std::string::npos) << err;
    // A successful run must leave standard error empty, a failing one standard output.
    if (c.status == 0) EXPECT_EQ(err, "");
    else EXPECT_EQ(out, "");
  }
}

}  // namespace
