// Program starts, the process walk, windows and accounts of processes, the service control,
// the registry text, the name table and timed message boxes.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>
#include <string>

#include "memtrack.h"
#include "nametable.h"
#include "pathutil.h"
#include "processenum.h"
#include "runprogram.h"
#include "scripteduser.h"
#include "testsupport.h"
#include "timedmsgbox.h"
#include "waituntil.h"
#include "windows.h"
#include "winprocess.h"
#include "winsvc.h"
#include "znotaservice.h"

namespace {

void WriteProgram(const std::string& path, const std::string& body, mode_t mode = 0755) {
  vstest::WriteFile(path, "#!/bin/sh\n" + body + "\n");
  chmod(path.c_str(), mode);
}

bool WaitForFile(const std::string& path) {
  return vstest::WaitUntil([&] { return vstest::Exists(path); });
}

// A program that notes its pid and stays; the test ends it by that pid.
struct Lingerer {
  std::string path, pidFile;
  explicit Lingerer(const vstest::TempDir& d) : path(d.file("linger")), pidFile(d.file("linger.pid")) {
    WriteProgram(path, "echo $$ > \"$0.tmp\"; mv \"$0.tmp\" \"$0.pid\"; exec /bin/sleep 60");
  }
  pid_t Pid() {
    EXPECT_TRUE(WaitForFile(pidFile));
    return static_cast<pid_t>(std::stol(vstest::ReadFile(pidFile)));
  }
};

// Works in `dir` for the object's life (a command split into words would leave files there).
struct InFolder {
  std::string old = std::filesystem::current_path().string();
  explicit InFolder(const std::string& dir) { std::filesystem::current_path(dir); }
  ~InFolder() { std::filesystem::current_path(old); }
};

TEST(RunProgram, RunCommandWaitResults) {
  vstest::TempDir d;
  vstest::FastClock fast(50);
  // A program that ends is waited for up to an hour of the layer's clock (72 real seconds):
  // a loaded machine may take far longer than the sped-up seconds to start and end one.
  const int kHour = 3600;
  EXPECT_EQ(RunCommandWait(d.file("none").c_str(), kHour), 1);
  EXPECT_EQ(RunCommandWait("/bin/true", kHour), 0);
  EXPECT_EQ(RunCommandWait("/bin/true", 0), 99);  // not waited for at all

  Lingerer l(d);
  DWORD start = GetTickCount();
  EXPECT_EQ(RunCommandWait(l.path.c_str(), 2), 99);
  EXPECT_GE(GetTickCount() - start, 2000u);
  pid_t pid = l.Pid();
  EXPECT_EQ(getpgid(pid), pid);  // a process group of its own
  kill(pid, SIGKILL);

  // A file that cannot be run is no success.
  WriteProgram(d.file("notexec"), "exit 0", 0644);
  EXPECT_EQ(RunCommandWait(d.file("notexec").c_str(), kHour), 2);
  vstest::WriteFile(d.file("noprogram"), "plain words & more");
  chmod(d.file("noprogram").c_str(), 0755);
  EXPECT_EQ(RunCommandWait(d.file("noprogram").c_str(), kHour), 2);
}

TEST(RunProgram, APathWithShellCharactersIsOneFile) {
  vstest::TempDir d;
  const std::string odd = d.file("a&b \"c\"; touch x.sh");
  WriteProgram(odd, ": > \"$0.ran\"");
  InFolder here(d.path());
  EXPECT_EQ(RunCommandWait(odd.c_str(), 30), 0);
  EXPECT_TRUE(vstest::Exists(odd + ".ran"));
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(d.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 2);  // the program and its mark: nothing split off the name ran
}

TEST(RunProgram, ExeFolderProgram) {
  vstest::TempDir d;
  WriteProgram(d.file("prog"), ": > \"$0.ran\"");
  WriteProgram(d.file("locked"), "exit 0", 0644);
  char saved[sizeof g_ExeFolder];
  memcpy(saved, g_ExeFolder, sizeof saved);

  g_ExeFolder[0] = 0;  // not known yet: a bare name is refused, not looked up anywhere
  {
    InFolder here(d.path());
    EXPECT_EQ(RunExeFolderProgram("prog"), 1);
  }
  EXPECT_FALSE(vstest::Exists(d.file("prog.ran")));

  snprintf(g_ExeFolder, sizeof g_ExeFolder, "%s/", d.path().c_str());
  EXPECT_EQ(RunExeFolderProgram("none"), 1);
  EXPECT_EQ(RunExeFolderProgram("locked"), 2);
  EXPECT_EQ(RunExeFolderProgram("prog"), 0);
  EXPECT_TRUE(WaitForFile(d.file("prog.ran")));
  memcpy(g_ExeFolder, saved, sizeof saved);
}

std::string OwnProgramName() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string p(buf, n > 0 ? size_t(n) : 0);
  return p.substr(p.rfind('/') + 1);
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(ProcessWalk, FindsProgramsByNameWithoutCase) {
  vstest::TempDir d;
  vstest::FastClock fast(50);
  const std::string name = "VtpProbe" + std::to_string(getpid());
  std::filesystem::copy_file("/bin/sleep", d.file(name));
  chmod(d.file(name).c_str(), 0755);

  ASSERT_EQ(TermProcessEnum(), 0);
  EXPECT_EQ(IsProcessRunning(OwnProgramName().c_str()), 0);  // the walk is not set up yet
  ASSERT_EQ(InitProcessEnum(), 0);
  EXPECT_EQ(IsProcessRunning(Upper(OwnProgramName()).c_str()), 1);

  EXPECT_EQ(IsProcessRunning(name.c_str()), 0);
  STARTUPINFOA si{};
  PROCESS_INFORMATION pi{};
  std::string cmd = name + " 60";
  ASSERT_TRUE(CreateProcessA(d.file(name).c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &si, &pi));
  int count = -1;
  DWORD id = 0;
  EXPECT_EQ(ScanProcesses(Upper(name).c_str(), &count, &id, nullptr), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(id, pi.dwProcessId);
  // Found by name, it owns no window here (only this process's windows exist).
  id = 0;
  EXPECT_EQ(FindProcessWindowEx(name.c_str(), &id), nullptr);
  EXPECT_EQ(id, pi.dwProcessId);

  ProcEntry* list = static_cast<ProcEntry*>(MemAlloc(sizeof(ProcEntry), "test"));
  EXPECT_EQ(ScanProcesses("", &count, &id, &list), 0);
  EXPECT_GT(count, 1);
  bool seen = false;
  for (int i = 0; i < count; ++i) seen |= list[i].id == pi.dwProcessId && name == list[i].name;
  EXPECT_TRUE(seen);
  // Out of memory while the list grows: an error, and the list keeps what it had.
  MemFailAllocation(2);
  EXPECT_EQ(ScanProcesses("", &count, &id, &list), 4);
  MemFailAllocation(0);
  EXPECT_EQ(count, 1);
  MemFree(list, "test");

  // The owner's account, for a child and for this process.
  char user[MAX_PATH + 1];
  int length = -1;
  struct passwd* pw = getpwuid(geteuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(GetProcID_UserName(pi.dwProcessId, user, &length), 0);
  EXPECT_STREQ(user, pw->pw_name);
  EXPECT_EQ(length, static_cast<int>(strlen(pw->pw_name)));

  ASSERT_TRUE(TerminateProcess(pi.hProcess, 1));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  EXPECT_EQ(IsProcessRunning(name.c_str()), 0);

  // A process that is gone has no account.
  memset(user, 'x', sizeof user);
  EXPECT_EQ(GetProcID_UserName(pi.dwProcessId, user, &length), 0);
  EXPECT_STREQ(user, "");
  EXPECT_EQ(length, 0);
  TermProcessEnum();
}

TEST(ProcessWalk, WindowsOfProcesses) {
  ASSERT_EQ(InitProcessEnum(), 0);
  HWND child = CreateWindowExA(0, "Static", "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  HWND top = CreateWindowExA(0, "Plain", "own", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND inner = CreateWindowExA(0, "Static", "", WS_CHILD, 0, 0, 1, 1, top, nullptr, nullptr, nullptr);
  EXPECT_EQ(FindWindowOfProcess(GetCurrentProcessId()), top);
  DWORD id = 0;
  // Another process owns no window here; an earlier find does not linger.
  EXPECT_EQ(FindWindowOfProcess(1), nullptr);
  EXPECT_EQ(g_FoundWindow, nullptr);
  EXPECT_EQ(FindProcessWindowEx("no-such-program-anywhere", &id), nullptr);
  EXPECT_EQ(id, 0u);
  DestroyWindow(inner);
  DestroyWindow(top);
  DestroyWindow(child);
  TermProcessEnum();
}

TEST(ZnotaService, StopsOnlyThroughTheTable) {
  EXPECT_EQ(StopZNOTAService(), 0);  // not there
  plat::RegisterService("ZNOTAservice");
  EXPECT_EQ(StopZNOTAService(), 1);
  // Opened with the stop right only: another control reaches the service manager, not the service.
  EXPECT_EQ(ControlZNOTAService(SERVICE_CONTROL_PAUSE), 1);
  EXPECT_EQ(plat::ServiceControls("ZNOTAservice"), std::vector<DWORD>{SERVICE_CONTROL_STOP});
  plat::UnregisterService("ZNOTAservice");
}

TEST(RegGetString, CopiesBoundedAndTerminated) {
  vstest::TempDir d;
  vstest::ScopedEnv root{"VS_PLAT_ROOT", d.path()};
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\VtpTest", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  auto set = [&](const char* name, DWORD type, const std::string& data) {
    RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
  };
  set("text", REG_SZ, std::string("C:\\Program Files\\x", 19) + '\0');
  set("full", REG_SZ, std::string(259, 'f') + '\0');
  set("toolong", REG_SZ, std::string(300, 'g') + '\0');
  set("binary", REG_BINARY, std::string(260, 'b'));  // no terminator of its own
  RegCloseKey(key);

  char out[MAX_PATH + 8];
  struct Case {
    const char* sub;
    const char* value;
    int result;
    std::string text;
  } cases[] = {
      {"Software\\VtpTest", "text", 0, "C:\\Program Files\\x"},
      {"Software\\VtpTest", "full", 0, std::string(259, 'f')},
      {"Software\\VtpTest", "binary", 0, std::string(259, 'b')},
      {"Software\\VtpTest", "toolong", -2, ""},
      {"Software\\VtpTest", "missing", -2, ""},
      {"Software\\NoSuchKey", "text", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    memset(out, 'z', sizeof out);
    EXPECT_EQ(RegGetString(HKEY_CURRENT_USER, c.sub, c.value, out), c.result);
    EXPECT_EQ(std::string(out), c.text);
    EXPECT_EQ(out[MAX_PATH], 'z');  // nothing beyond the 260 bytes
  }
}

TEST(NameTable, AddRemoveFullAndTooLong) {
  NameTable_Clear();
  EXPECT_EQ(NameTable_Add("alpha"), 0);
  EXPECT_EQ(NameTable_Add("alpha"), 1);
  EXPECT_EQ(NameTable_Add("ALPHA"), 0);  // exact compare
  NameTable_Remove("alpha");
  EXPECT_EQ(NameTable_Add("alpha"), 0);

  const std::string width(31, 'w');
  EXPECT_EQ(NameTable_Add(width.c_str()), 0);
  EXPECT_EQ(NameTable_Add(width.c_str()), 1);
  const std::string wider(32, 'w');
  EXPECT_EQ(NameTable_Add(wider.c_str()), -1);  // would be cut into another name
  EXPECT_EQ(NameTable_Add(wider.c_str()), -1);

  NameTable_Clear();
  for (int i = 0; i < 64; ++i) EXPECT_EQ(NameTable_Add(("n" + std::to_string(i)).c_str()), 0);
  EXPECT_EQ(NameTable_Add("extra"), 0);
  EXPECT_EQ(NameTable_Add("extra"), 0);  // never stored
  NameTable_Remove("n10");
  EXPECT_EQ(NameTable_Add("extra"), 0);
  EXPECT_EQ(NameTable_Add("extra"), 1);
  EXPECT_STREQ(g_NameTable[10], "extra");
  NameTable_Clear();
}

// A person who leaves message boxes open; boxes may be asked from several threads at once.
struct Absent {
  std::mutex lock;
  std::vector<std::string> texts;  // guarded by lock
  std::atomic<int> boxes{0};
  plat::UserHook previous;
  Absent() {
    previous = plat::SetUserHook([this](const plat::Question& q) {
      if (q.kind != plat::AskKind::MessageBox) return plat::DefaultAnswer(q);
      {
        std::lock_guard<std::mutex> g(lock);
        texts.push_back(q.text);
      }
      ++boxes;
      plat::Answer a;
      a.result = plat::kLeaveOpen;
      return a;
    });
  }
  ~Absent() { plat::SetUserHook(previous); }
};

TEST(TimedMessageBox, ClosesItselfWithTheCommand) {
  Absent user;
  vstest::FastClock fast(50);
  MsgBoxTimer_Init();
  DWORD start = GetTickCount();
  EXPECT_EQ(TimedMessageBox(nullptr, "text", "caption", MB_OKCANCEL, 1000, IDOK), IDOK);
  EXPECT_GE(GetTickCount() - start, 1000u);
  EXPECT_EQ(MsgBoxTimer_StopAll(), 0);
  EXPECT_EQ(g_MsgBoxThreads.load(), 0);
}

TEST(TimedMessageBox, ATimerNeverAnswersALaterBox) {
  vstest::FastClock fast(50);
  MsgBoxTimer_Init();
  vstest::ScriptedUser user;
  int asked = 0;
  user.rule = [&](const plat::Question&) -> std::optional<plat::Answer> {
    plat::Answer a;
    a.result = ++asked == 1 ? IDYES : plat::kLeaveOpen;  // the first box is answered at once
    return a;
  };
  EXPECT_EQ(TimedMessageBox(nullptr, "first", "c", MB_YESNO, 200, IDNO), IDYES);
  // The second box stays open past the first timer's time-out; only its own timer answers it.
  EXPECT_EQ(TimedMessageBox(nullptr, "second", "c", MB_YESNOCANCEL, 3000, IDCANCEL), IDCANCEL);
  EXPECT_EQ(MsgBoxTimer_StopAll(), 0);
}

TEST(TimedMessageBox, StopAllClosesOpenBoxesAtOnce) {
  Absent user;
  vstest::FastClock fast(20);
  MsgBoxTimer_Init();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(TimedMessageBoxAsync(nullptr, std::string(400, 't').c_str(), "c", MB_OK, 3600000, IDOK), 0);
  ASSERT_TRUE(vstest::WaitUntil([&] { return user.boxes.load() == 3; }));
  {
    std::lock_guard<std::mutex> g(user.lock);
    EXPECT_EQ(user.texts.size(), 3u);
    EXPECT_EQ(user.texts[0].size(), 254u);  // the kept text
  }
  DWORD start = GetTickCount();
  EXPECT_EQ(MsgBoxTimer_StopAll(), 0);
  EXPECT_LT(GetTickCount() - start, 600000u);  // ten layer minutes: far below the boxes' hour
  EXPECT_EQ(g_MsgBoxThreads.load(), 0);
  MsgBoxTimer_Init();
}

}  // namespace
