// Child processes, process snapshots, the version, accounts and the service table.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform.h"
#include "testsupport.h"
#include "tlhelp32.h"
#include "windows.h"
#include "winprocess.h"
#include "winsvc.h"

// Tests process creation with CreateProcessA, toolhelp process snapshots, the version, user and
// SID lookups, and the service table, using real processes and shell scripts written into
// temporary folders. Child wraps one CreateProcessA call and owns the returned handles; Finish
// waits for the process and returns its exit code, and the destructor terminates and reaps
// anything still open. Script writes a /bin/sh file and marks it executable, so a child can report
// its arguments, folder and environment through files it writes. environ is declared for
// posix_spawn, which starts a process without going through the layer.
extern "C" char** environ;

namespace {

struct Child {
  PROCESS_INFORMATION pi{};
  BOOL ok = FALSE;
  Child(const std::string& app, const char* cmd, DWORD flags = 0, LPVOID env = nullptr, const char* cwd = nullptr,
        BOOL inherit = FALSE) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    // CreateProcessA takes a writable command line, so cmd is copied into a string; a null cmd
    // stays null and the program gets only its own name.
    std::string line = cmd ? cmd : "";
    ok = CreateProcessA(app.c_str(), cmd ? line.data() : nullptr, nullptr, nullptr, inherit, flags, env, cwd, &si,
                        &pi);
  }
  DWORD Finish() {
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    // A value no test expects, so a failed GetExitCodeProcess cannot pass as a real exit code.
    DWORD code = 12345;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    return code;
  }
  ~Child() {
    if (!ok) return;
    // Ends a child the test left running, such as sleep 60, so the wait that follows returns
    // promptly; ok is FALSE when creation failed, and then there are no handles to close.
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, 60000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
};

void Script(const std::string& path, const std::string& body) {
  vstest::WriteFile(path, "#!/bin/sh\n" + body + "\n");
  chmod(path.c_str(), 0755);
}

TEST(Processes, ArgumentsFolderEnvironmentAndExitCodes) {
  vstest::TempDir d;
  Script(d.file("args"), "for a in \"$@\"; do echo \"[$a]\"; done > out; echo \"$0|$VTP_X|$(pwd)\" >> out; exit 3");
  // An environment block: each VAR=value ends in a NUL, and the string literal's own terminator
  // closes the block.
  char env[] = "VTP_X=set\0PATH=/usr/bin:/bin\0";
  // The first word only fills the program-name slot; the quotes make "two words" one argument, &
  // and ; reach the script literally, and the single quotes are kept as characters.
  Child c(d.file("args"), "first \"two words\" a&b;c 'q'", 0, env, d.path().c_str());
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.pi.dwProcessId, GetProcessId(c.pi.hProcess));
  EXPECT_EQ(c.Finish(), 3u);
  // The first word is the program's own name (a script sees its path as $0 instead).
  EXPECT_EQ(vstest::ReadFile(d.file("out")), "[two words]\n[a&b;c]\n['q']\n" + d.file("args") + "|set|" + d.path() + "\n");

  Child plain("/bin/true", nullptr);
  ASSERT_TRUE(plain.ok);
  EXPECT_EQ(plain.Finish(), 0u);

  Child killed("/bin/sleep", "sleep 60");
  ASSERT_TRUE(killed.ok);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(killed.pi.hProcess, &code));
  // A running process reports STILL_ACTIVE rather than an exit code.
  EXPECT_EQ(code, DWORD(STILL_ACTIVE));
  EXPECT_TRUE(TerminateProcess(killed.pi.hProcess, 1));
  // The code 1 given to TerminateProcess is not what comes back: the process dies by SIGKILL,
  // signal 9, and reports 128 + 9 = 137.
  EXPECT_EQ(killed.Finish(), 128u + 9u);
}

// The program, its arguments and its folder are code-page text; the program finds them as every
// program here does, in UTF-8 (ソ and 表 end in the byte 0x5C).
TEST(Processes, CodePageTextReachesTheProgramInUtf8) {
  vstest::TempDir d;
  mkdir(d.file("ソ表").c_str(), 0700);
  Script(d.file("ソ表/run"), "echo \"[$1]$(pwd)\" > \"$1\".out");
  // The narrow path spells ソ表 in the code page. If it were read byte by byte, each 0x5C trail byte
  // would look like a backslash; it has to reach the UTF-8 folder made above.
  const std::string folder = d.path() + "/\x83\x5c\x95\x5c";
  Child c(folder + "/run", "run \x90\xbf\x8b\x81\x8f\x91", 0, nullptr, folder.c_str());
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.Finish(), 0u);
  EXPECT_EQ(vstest::ReadFile(d.file("ソ表/請求書.out")), "[請求書]" + d.file("ソ表") + "\n");
}

TEST(Processes, WaitsOnTheLayersClockAndOwnGroup) {
  vstest::FastClock fast(100);
  Child c("/bin/sleep", "sleep 60", CREATE_NEW_PROCESS_GROUP);
  ASSERT_TRUE(c.ok);
  DWORD start = GetTickCount();
  // 3000 layer milliseconds is about 30 real ones at a factor of 100, and sleep 60 is still
  // running.
  EXPECT_EQ(WaitForSingleObject(c.pi.hProcess, 3000), DWORD(WAIT_TIMEOUT));
  // GetTickCount runs on the same layer clock, so at least the whole timeout has passed on it.
  EXPECT_GE(GetTickCount() - start, 3000u);
  // CREATE_NEW_PROCESS_GROUP makes the child lead its own group, so its group id equals its pid.
  EXPECT_EQ(getpgid(pid_t(c.pi.dwProcessId)), pid_t(c.pi.dwProcessId));
}

TEST(Processes, NoDescriptorIsInherited) {
  vstest::TempDir d;
  int fd = open(d.file("held").c_str(), O_CREAT | O_WRONLY, 0600);  // no close-on-exec
  ASSERT_GE(fd, 3);
  // The script lists its own descriptor table into <script path>.out, because $0 is its path.
  Script(d.file("fds"), "ls /proc/$$/fd > \"$0.out\"");
  for (BOOL inherit : {FALSE, TRUE}) {
    Child c(d.file("fds"), nullptr, 0, nullptr, nullptr, inherit);
    ASSERT_TRUE(c.ok);
    c.Finish();
    std::string fds = vstest::ReadFile(d.file("fds.out"));
    // Matching whole lines means fd 3 cannot match 13 or 30.
    bool has = ("\n" + fds).find("\n" + std::to_string(fd) + "\n") != std::string::npos;
    EXPECT_EQ(has, inherit != FALSE) << fds;
  }
  close(fd);
}

TEST(Processes, FilesThatCannotRun) {
  vstest::TempDir d;
  vstest::WriteFile(d.file("text"), "echo hi");
  chmod(d.file("text").c_str(), 0755);
  Script(d.file("locked"), "exit 0");
  chmod(d.file("locked").c_str(), 0644);
  // A folder reports file-not-found rather than access-denied, and an executable text file with no
  // #! line is refused rather than run by a shell.
  struct Case {
    std::string app;
    DWORD error;
  } cases[] = {{d.file("none"), ERROR_FILE_NOT_FOUND},
               {d.path(), ERROR_FILE_NOT_FOUND},
               {d.file("locked"), ERROR_ACCESS_DENIED},
               {d.file("text"), ERROR_BAD_EXE_FORMAT},  // not handed to an interpreter
               {"", ERROR_INVALID_PARAMETER}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.app);
    Child child(c.app, nullptr);
    EXPECT_FALSE(child.ok);
    // Read right after the failed CreateProcessA; when ok is FALSE the destructor does nothing
    // that could change it.
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST(Snapshots, NamesAndIds) {
  vstest::TempDir d;
  Script(d.file("MixedName.sh"), "exec /bin/sleep 60");
  Child c(d.file("MixedName.sh"), nullptr);
  ASSERT_TRUE(c.ok);
  vstest::FastClock fast(50);
  // The script becomes sleep: its program's name is what the process runs now. Looked for up to
  // a layer hour (72 real seconds): a loaded machine may be slow to start the script.
  std::string seen;
  // Takes a fresh snapshot every 10 layer milliseconds, because the process runs sh until the
  // script's exec replaces it.
  for (DWORD start = GetTickCount(); GetTickCount() - start < 3600000 && seen != "sleep"; Sleep(10)) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snap, INVALID_HANDLE_VALUE);
    PROCESSENTRY32 pe{};
    pe.dwSize = sizeof pe;
    bool self = false;
    for (BOOL more = Process32First(snap, &pe); more; more = Process32Next(snap, &pe)) {
      if (pe.th32ProcessID == c.pi.dwProcessId) {
        seen = pe.szExeFile;
        EXPECT_EQ(pe.th32ParentProcessID, GetCurrentProcessId());
      }
      self |= pe.th32ProcessID == GetCurrentProcessId();
    }
    // A finished walk leaves ERROR_NO_MORE_FILES, and every snapshot includes the test process
    // itself.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(self);
    CloseHandle(snap);
  }
  EXPECT_EQ(seen, "sleep");
}

// A program's name is listed in the code page; a program whose name the code page cannot hold
// is left out rather than listed with "?" in its name.
TEST(Snapshots, NamesInTheCodePage) {
  vstest::TempDir d;
  for (const char* name : {"眠る", "x〜"}) {
    // Two copies of sleep: 眠る fits the code page and x〜 does not, so x〜 is started with
    // posix_spawn because no narrow path names it.
    vstest::WriteFile(d.file(name), vstest::ReadFile("/bin/sleep"));
    chmod(d.file(name).c_str(), 0755);
  }
  Child named(d.path() + "/\x96\xb0\x82\xe9", "sleep 60");  // 眠る
  ASSERT_TRUE(named.ok);
  pid_t odd = 0;
  std::string path = d.file("x〜");
  char* argv[] = {path.data(), const_cast<char*>("60"), nullptr};
  ASSERT_EQ(posix_spawn(&odd, path.c_str(), nullptr, nullptr, argv, environ), 0);  // returns once it runs
  std::string seen;
  bool listed_odd = false;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  ASSERT_NE(snap, INVALID_HANDLE_VALUE);
  PROCESSENTRY32 pe{};
  pe.dwSize = sizeof pe;
  for (BOOL more = Process32First(snap, &pe); more; more = Process32Next(snap, &pe)) {
    if (pe.th32ProcessID == named.pi.dwProcessId) seen = pe.szExeFile;
    listed_odd |= pe.th32ProcessID == DWORD(odd);
  }
  CloseHandle(snap);
  kill(odd, SIGKILL);
  waitpid(odd, nullptr, 0);
  // The name comes back as code-page bytes, and the process the code page cannot name is missing
  // from the list.
  EXPECT_EQ(seen, "\x96\xb0\x82\xe9");
  EXPECT_FALSE(listed_odd);
}

TEST(Accounts, VersionUserAndSid) {
  OSVERSIONINFOA v{};
  // The call fails until dwOSVersionInfoSize is set.
  EXPECT_FALSE(GetVersionExA(&v));
  v.dwOSVersionInfoSize = sizeof v;
  ASSERT_TRUE(GetVersionExA(&v));
  EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_NT);

  struct passwd* pw = getpwuid(geteuid());
  ASSERT_NE(pw, nullptr);
  const std::string me = pw->pw_name;
  char name[256];
  // A 2-byte buffer is too small. The failure sets size to the name's length plus its NUL (a
  // 5-letter name gives 6), and the second call reuses that size.
  DWORD size = 2;
  EXPECT_FALSE(GetUserNameA(name, &size));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, me.size() + 1);
  ASSERT_TRUE(GetUserNameA(name, &size));
  EXPECT_EQ(name, me);

  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, GetCurrentProcessId());
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(process, TOKEN_QUERY, &token));
  DWORD needed = 0;
  // A size query: a null buffer fails and fills in needed.
  EXPECT_FALSE(GetTokenInformation(token, TokenUser, nullptr, 0, &needed));
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, buf.data(), needed, &needed));
  PSID sid = reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid;
  char account[64], domain[MAX_PATH];
  DWORD an = sizeof account, dn = sizeof domain;
  SID_NAME_USE use;
  ASSERT_TRUE(LookupAccountSidA(nullptr, sid, account, &an, domain, &dn, &use));
  EXPECT_EQ(account, me);
  // On success an counts the characters without the NUL, unlike the size GetUserNameA asks for.
  EXPECT_EQ(an, me.size());
  // An id without an account.
  sid->SubAuthority[1] = 0x7FFFFFF0u;
  an = sizeof account;
  dn = sizeof domain;
  EXPECT_FALSE(LookupAccountSidA(nullptr, sid, account, &an, domain, &dn, &use));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NONE_MAPPED));
  CloseHandle(token);
  CloseHandle(process);
  // A pid with no process behind it gives no handle.
  EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 0x7FFFFFF0u), nullptr);
}

TEST(Services, RightsDecideWhatReachesTheService) {
  // Registers the name in the layer's service table; OpenServiceA matches it without regard to
  // case, as the lower-case open below shows.
  plat::RegisterService("VtpTestService");
  SC_HANDLE m = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  ASSERT_NE(m, nullptr);
  // Only the local machine is served.
  EXPECT_EQ(OpenSCManagerA("other-host", nullptr, SC_MANAGER_CONNECT), nullptr);
  EXPECT_EQ(OpenServiceA(m, "NoSuchService", SERVICE_STOP), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_DOES_NOT_EXIST));
  SC_HANDLE stopOnly = OpenServiceA(m, "vtptestservice", SERVICE_STOP);
  SC_HANDLE pauser = OpenServiceA(m, "VtpTestService", SERVICE_PAUSE_CONTINUE);
  ASSERT_NE(stopOnly, nullptr);
  SERVICE_STATUS st{};
  // Each handle allows only the controls its rights grant, so a stop-only handle cannot pause.
  EXPECT_FALSE(ControlService(stopOnly, SERVICE_CONTROL_PAUSE, &st));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(ControlService(pauser, SERVICE_CONTROL_PAUSE, &st));
  EXPECT_EQ(st.dwCurrentState, SERVICE_PAUSED);
  EXPECT_TRUE(ControlService(stopOnly, SERVICE_CONTROL_STOP, &st));
  EXPECT_EQ(st.dwCurrentState, SERVICE_STOPPED);
  // Records the controls that reached the service: the refused pause from the stop-only handle is
  // absent.
  EXPECT_EQ(plat::ServiceControls("VtpTestService"),
            (std::vector<DWORD>{SERVICE_CONTROL_PAUSE, SERVICE_CONTROL_STOP}));
  CloseServiceHandle(pauser);
  CloseServiceHandle(stopOnly);
  CloseServiceHandle(m);
  plat::UnregisterService("VtpTestService");
}

}  // namespace
