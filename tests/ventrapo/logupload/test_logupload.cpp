// The log transfer against the simulated service: the archive that arrives, what is deleted
// after the service accepted it and what stays when it did not, the lines logged while the
// transfer runs, and the caller's bounded wait; on a sped-up layer clock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "debuglog.h"
#include "logtext.h"
#include "logtransfer.h"
#include "platform.h"
#include "scenario.h"
#include "service.h"
#include "testsupport.h"
#include "threadslot.h"
#include "zipread.h"

namespace {

using servicesim::ParseScenario;
using servicesim::ServiceSim;

const char kName[] = "20240305090742_RorAZevo";  // the stamp of the fixed local time below

class LogUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    mkdir(root_.c_str(), 0700);
    SYSTEMTIME utc{2024, 3, 0, 5, 0, 7, 42, 0};
    plat::SetFixedTime(&utc, 9 * 60);  // local 2024-03-05 09:07:42
    ThreadSlots_Clear();
    SetDebugLogFolder(work_.c_str());
  }
  void TearDown() override {
    SetDebugLogFolder("");
    ThreadSlots_Clear();
    plat::SetFixedTime(nullptr, 0);
  }
  // Slot 6 as the control fills it for the service on loopback.
  void Slot(int port) {
    ThreadSlot& s = g_ThreadSlots[LOGTRANSFER_SLOT];
    strcpy(s.ComServer, "127.0.0.1");
    strcpy(s.ComServerPath, "/Ruvix/print/");
    s.ComServer_Port = port;
    s.ComServer_HttpOrHttps = 0;
    s.ProxyMode = 0;
    strcpy(s.UserID, "u+1&2");
  }
  std::string File(const std::string& name) const { return work_ + name; }
  // What remains in the work folder besides the given names.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path() + "/w"))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::vector<servicesim::ServiceRequest> Uploads(const ServiceSim& sim) {
    std::vector<servicesim::ServiceRequest> out;
    for (const auto& r : sim.Requests())
      if (r.prog == "UTL805230") out.push_back(r);
    return out;
  }
  // The archive as the service decoded it from the request.
  static ziptest::Archive Arrived(const servicesim::ServiceRequest& r) {
    EXPECT_EQ(r.uploadError, "");
    return ziptest::Read(r.uploadData);
  }

  vstest::TempDir dir_;
  std::string root_ = dir_.path() + "/root";
  vstest::ScopedEnv rootEnv_{"VS_PLAT_ROOT", root_};
  std::string work_ = dir_.path() + "/w/";
  vstest::FastClock clock_{vstest::kThreadClockFactor};
};

TEST_F(LogUpload, AcceptedArchiveCarriesTheLogsUnderTheirOwnNamesAndOnlyThoseGo) {
  mkdir(work_.c_str(), 0700);
  // An empty log is an entry of size 0. The disk tells case apart: files whose names differ
  // from the logs' only in case are the user's, neither packed nor deleted.
  vstest::WriteFile(File("RorAZevo.Log"), "old line 1\r\nold line 2\r\n");
  vstest::WriteFile(File("ActvXTest_o.Log"), "");
  vstest::WriteFile(File("rorazevo.log"), "mine\r\n");
  vstest::WriteFile(File("ROrazevo.LOG"), "mine too\r\n");
  vstest::WriteFile(File("keep.txt"), "k");
  ServiceSim sim(ParseScenario("{}", ""), "", dir_.path() + "/uploads");
  Slot(sim.port());

  EXPECT_EQ(Make_ThreadLogTransfer(LOGTRANSFER_SLOT), 0);

  auto up = Uploads(sim);
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].path, "/Ruvix/print/BatchMain.action");
  EXPECT_EQ(up[0].Form("userid"), "u+1&2");
  EXPECT_EQ(up[0].Param("TantoNCD"), "u+1&2");
  EXPECT_EQ(up[0].Param("FileName"), kName);  // no ".zip"
  ziptest::Archive a = Arrived(up[0]);
  ASSERT_EQ(a.error, "");
  // The archive the service kept passes unzip's own test.
  ASSERT_FALSE(up[0].uploadFile.empty());
  EXPECT_EQ(system(("unzip -tq '" + up[0].uploadFile + "' >/dev/null").c_str()), 0);
  ASSERT_EQ(a.entries.size(), 2u);
  EXPECT_EQ(a.entries[0].name, "ActvXTest_o.Log");
  EXPECT_EQ(a.entries[0].size, 0u);
  EXPECT_EQ(a.entries[1].name, "RorAZevo.Log");
  EXPECT_EQ(a.entries[1].data, "old line 1\r\nold line 2\r\n");

  // The packed files and the archive are gone; the other files, as they were, and the fresh
  // log of the upload's own lines stay.
  EXPECT_EQ(Leftovers(), (std::vector<std::string>{"ROrazevo.LOG", "RorAZevo.Log", "keep.txt", "rorazevo.log"}));
  EXPECT_EQ(vstest::ReadFile(File("rorazevo.log")), "mine\r\n");
  EXPECT_EQ(vstest::ReadFile(File("ROrazevo.LOG")), "mine too\r\n");
  std::string log = vstest::ReadDebugLogUtf8(work_);
  EXPECT_EQ(log.find("old line"), std::string::npos);
  EXPECT_EQ(vstest::CountLines(log, "ActvXLog送信成功"), 1);
  EXPECT_EQ(vstest::CountLines(log, "Make_ThreadLogTransfer終了 結果=0"), 1);
}

TEST_F(LogUpload, RefusedOrLostUploadsKeepTheLogsAndDeleteTheArchive) {
  struct Case {
    const char* rule;
    int result;
  } cases[] = {
      {R"({"json": {"StatusCode": "-5"}})", LOGTRANSFER_REFUSED},
      {R"({"json": {"Other": "0"}})", LOGTRANSFER_REFUSED},
      {R"({"status": 500, "body": "<html><body>Internal error</body></html>"})", LOGTRANSFER_REFUSED},
      {R"({"drop": true})", LOGTRANSFER_NOREPLY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    std::filesystem::remove_all(dir_.path() + "/w");
    mkdir(work_.c_str(), 0700);
    vstest::WriteFile(File("RorAZevo.Log"), "old\r\n");
    vstest::WriteFile(File("ActvXTest_o.Log"), "older\r\n");
    ServiceSim sim(ParseScenario(std::string(R"({"replies": [)") + c.rule + "]}", ""));
    Slot(sim.port());

    EXPECT_EQ(LogTransfer_Main(LOGTRANSFER_SLOT), c.result);
    EXPECT_GE(Uploads(sim).size(), 1u);
    EXPECT_EQ(Leftovers(), (std::vector<std::string>{"ActvXTest_o.Log", "RorAZevo.Log"}));
    EXPECT_EQ(vstest::ReadFile(File("ActvXTest_o.Log")), "older\r\n");
    // The old lines come back first, the lines of the upload after them.
    std::string log = vstest::ReadFile(File("RorAZevo.Log"));
    EXPECT_EQ(log.rfind("old\r\n", 0), 0u) << log;
    EXPECT_NE(log.find("ActvXLog"), std::string::npos);
  }
}

// A work folder with a Japanese name: the logs are found, packed and deleted in it under their
// own names, and nothing is made beside them under another name (ソ and 表 end in 0x5C).
TEST_F(LogUpload, AJapaneseWorkFolderIsPackedAndClearedUnderItsOwnName) {
  for (const std::string n : {"請求書", "ｾｲｷｭｳ", "ソ表", "～"}) {
    SCOPED_TRACE(n);
    const std::string top = dir_.path() + "/j", folder = top + "/" + n + "/";
    std::filesystem::remove_all(top);
    std::filesystem::create_directories(folder);
    vstest::WriteFile(folder + "RorAZevo.Log", "line\r\n");
    vstest::WriteFile(folder + "ActvXTest_o.Log", "older\r\n");
    SetDebugLogFolder(vstest::Sjis(folder).c_str());
    ServiceSim sim(ParseScenario("{}", ""));
    Slot(sim.port());

    EXPECT_EQ(LogTransfer_Main(LOGTRANSFER_SLOT), LOGTRANSFER_OK);

    auto up = Uploads(sim);
    ASSERT_EQ(up.size(), 1u);
    ziptest::Archive a = Arrived(up[0]);
    ASSERT_EQ(a.entries.size(), 2u);
    EXPECT_EQ(a.entries[0].data, "older\r\n");
    EXPECT_EQ(a.entries[1].data, "line\r\n");
    std::vector<std::string> tops, files;
    for (const auto& e : std::filesystem::directory_iterator(top)) tops.push_back(e.path().filename());
    for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path().filename());
    EXPECT_EQ(tops, std::vector<std::string>{n});
    EXPECT_EQ(files, std::vector<std::string>{"RorAZevo.Log"});  // the transfer's own lines
  }
}

TEST_F(LogUpload, NothingToPackIsNoUpload) {
  mkdir(work_.c_str(), 0700);
  ServiceSim sim(ParseScenario("{}", ""));
  Slot(sim.port());
  // No log at all (a folder of a log's name is none): nothing made, nothing sent.
  mkdir(File("RorAZevo.Log").c_str(), 0700);
  EXPECT_EQ(LogTransfer_Main(LOGTRANSFER_SLOT), LOGTRANSFER_NOLOG);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{"RorAZevo.Log"});
  rmdir(File("RorAZevo.Log").c_str());

  // A log that cannot be opened (a link to nowhere) leaves an archive of no entry: that is a
  // failure, not an upload, and the link is put back.
  ASSERT_EQ(symlink((dir_.path() + "/nowhere").c_str(), File("ActvXTest_o.Log").c_str()), 0);
  EXPECT_EQ(LogTransfer_Main(LOGTRANSFER_SLOT), LOGTRANSFER_NOZIP);
  EXPECT_TRUE(Uploads(sim).empty());
  std::vector<std::string> left = Leftovers();
  EXPECT_EQ(std::count(left.begin(), left.end(), "ActvXTest_o.Log"), 1);
  EXPECT_EQ(std::count_if(left.begin(), left.end(), [](const std::string& n) { return n.find("_RorAZevo") != std::string::npos; }), 0);
}

// A log file that cannot be set aside (here the rotated log, whose path in the set-aside folder
// would pass MAX_PATH from a folder of 221 bytes) fails the whole transfer: nothing is sent, both
// logs stay as they were, and the log says the transfer failed.
TEST_F(LogUpload, ALogFileThatCannotBeSetAsideFailsTheTransfer) {
  const std::string folder = dir_.path() + "/" + std::string(221 - dir_.path().size() - 2, 'a') + "/";
  ASSERT_EQ(folder.size(), 221u);
  std::filesystem::create_directories(folder);
  vstest::WriteFile(folder + "RorAZevo.Log", "old\r\n");
  vstest::WriteFile(folder + "ActvXTest_o.Log", "older\r\n");
  SetDebugLogFolder(folder.c_str());
  ServiceSim sim(ParseScenario("{}", ""));
  Slot(sim.port());

  EXPECT_EQ(Make_ThreadLogTransfer(LOGTRANSFER_SLOT), LOGTRANSFER_NOLIST);

  EXPECT_TRUE(Uploads(sim).empty());
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(folder)) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"ActvXTest_o.Log", "RorAZevo.Log"}));
  EXPECT_EQ(vstest::ReadFile(folder + "ActvXTest_o.Log"), "older\r\n");
  const std::string log = vstest::ReadFile(folder + "RorAZevo.Log");
  EXPECT_EQ(log.rfind("old\r\n", 0), 0u);
  EXPECT_EQ(vstest::CountLines(vstest::ReadDebugLogUtf8(folder), "Make_ThreadLogTransfer終了 結果=1"), 1) << log;
}

// Lines logged by other threads while the transfer runs: each ends up exactly once either in
// the archive or on disk after an accepted upload, and all of them on disk, after the old
// lines, when the upload is refused.
TEST_F(LogUpload, NoLineLoggedDuringTheTransferIsLost) {
  for (bool accepted : {true, false}) {
    SCOPED_TRACE(accepted ? "accepted" : "refused");
    std::filesystem::remove_all(dir_.path() + "/w");
    mkdir(work_.c_str(), 0700);
    vstest::WriteFile(File("RorAZevo.Log"), "old\r\n");
    std::string reply = accepted ? R"({"StatusCode": "0"})" : R"({"StatusCode": "9"})";
    ServiceSim sim(ParseScenario(R"({"replies": [{"delay_ms": 2000, "json": )" + reply + "}]}", ""));
    Slot(sim.port());

    std::atomic<bool> done{false};
    int result = -100;
    std::thread caller([&] {
      result = Make_ThreadLogTransfer(LOGTRANSFER_SLOT);
      done = true;
    });
    int written = 0;
    while (!done) {
      DebugLog("during %d", written++);
      usleep(200);
    }
    caller.join();
    ASSERT_EQ(result, accepted ? LOGTRANSFER_OK : LOGTRANSFER_REFUSED);
    ASSERT_GT(written, 10);

    std::string disk = vstest::ReadFile(File("RorAZevo.Log"));
    std::string packed;
    auto up = Uploads(sim);
    ASSERT_EQ(up.size(), 1u);
    if (accepted) {
      ziptest::Archive a = Arrived(up[0]);
      ASSERT_EQ(a.error, "");
      ASSERT_EQ(a.entries.size(), 1u);
      packed = a.entries[0].data;
      EXPECT_EQ(packed.rfind("old\r\n", 0), 0u);
      EXPECT_EQ(disk.find("old\r\n"), std::string::npos);
    } else {
      EXPECT_EQ(disk.rfind("old\r\n", 0), 0u);
    }
    std::string all = packed + disk;
    for (int i = 0; i < written; i++)
      EXPECT_EQ(vstest::CountLines(all, "] during " + std::to_string(i) + "\r"), 1) << i;
    // Some lines came while the files were away and are still on disk.
    EXPECT_NE(disk.find("] during "), std::string::npos);
  }
}

TEST_F(LogUpload, TheCallerWaitsNoLongerThanItsLimit) {
  mkdir(work_.c_str(), 0700);
  vstest::WriteFile(File("RorAZevo.Log"), "old\r\n");
  // The service answers after 50 s, inside the client's one-minute time-out; the caller gives
  // up after 30 s, and the log file is back in place when it returns.
  ServiceSim sim(ParseScenario(R"({"replies": [{"delay_ms": 50000}]})", ""));
  Slot(sim.port());
  DWORD start = GetTickCount();
  // A thread that had waited for the answer would have ended with it: the -3 says it did not.
  EXPECT_EQ(Make_ThreadLogTransferWait(LOGTRANSFER_SLOT, 30000), LOGTRANSFER_TIMEDOUT);
  DWORD took = GetTickCount() - start;
  EXPECT_GE(took, 30000u);
  std::vector<std::string> left = Leftovers();
  EXPECT_EQ(left, std::vector<std::string>{"RorAZevo.Log"});
  EXPECT_EQ(vstest::ReadFile(File("RorAZevo.Log")).rfind("old\r\n", 0), 0u);
}

}  // namespace
