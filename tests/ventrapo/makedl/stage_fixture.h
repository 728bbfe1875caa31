// Running the creation and download stages in their slots against the simulated service on
// loopback, with jobs put into the job list as the list request would, on a sped-up clock.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "batprnlist.h"
#include "datadownload.h"
#include "datamake.h"
#include "debuglog.h"
#include "logtext.h"
#include "reqform.h"
#include "rsidatas.h"
#include "runkit.h"
#include "scenario.h"
#include "service.h"
#include "sharedmem.h"
#include "stagepolling.h"
#include "testsupport.h"
#include "threadslot.h"

namespace makedl {

const int kMakeSlot = 2;
const int kLoadSlot = 3;

struct JobPlan {
  const char* id;
  const char* filePath = "";    // the list's FilePath
  const char* prnSvrName = "";
  int made = 0;                 // 1: made already (DataMakeState 4), due for the download
  const char* rsiFilePath = "";
};

class StageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDebugLogFolder((dir_.path() + "/").c_str());
    ThreadSlots_Clear();
    SharedMem_Init();
    g_PollingRetryCount = 6;
    // Polls a second apart: on the fixture's clock the default ten seconds would be a real
    // second each.
    g_PollingRetryWaitTime = 1;
  }
  void TearDown() override {
    for (int s : {kMakeSlot, kLoadSlot}) {
      g_ThreadSlots[s].StopRequest = 1;
      WaitEnded(s);
    }
    sims_.clear();
    SharedMem_Term();
    ThreadSlots_Clear();
    SetDebugLogFolder("");
  }

  // A service for the scenario; the first one is the ComServer of both stage slots.
  servicesim::ServiceSim& Serve(const std::string& scenario, int https = 0) {
    sims_.push_back(std::make_unique<servicesim::ServiceSim>(servicesim::ParseScenario(scenario, "")));
    if (sims_.size() == 1) {
      for (int s : {kMakeSlot, kLoadSlot}) {
        ThreadSlot& t = g_ThreadSlots[s];
        strcpy(t.ComServer, "127.0.0.1");
        t.ComServerPath[0] = 0;
        t.ComServer_Port = sims_[0]->port();
        t.ComServer_HttpOrHttps = https;
        t.ProxyMode = 0;
        t.ConnectTimeOut = 600;
        t.Error_RetryCount = 1;
        t.Error_RetryWaitTime = 5000;
        strcpy(t.UserID, "u1");
      }
    }
    return *sims_.back();
  }
  servicesim::ServiceSim& Sim(size_t i = 0) { return *sims_[i]; }

  static void Add(const JobPlan& plan) {
    BatPrnJob j;
    memset(&j, 0, sizeof(j));
    snprintf(j.PrnReqID, sizeof(j.PrnReqID), "%s", plan.id);
    snprintf(j.TantoNCD, sizeof(j.TantoNCD), "T-%s", plan.id);
    snprintf(j.FilePath, sizeof(j.FilePath), "%s", plan.filePath);
    snprintf(j.PrnSvrName, sizeof(j.PrnSvrName), "%s", plan.prnSvrName);
    snprintf(j.RsiFilePath, sizeof(j.RsiFilePath), "%s", plan.rsiFilePath);
    if (plan.made) j.DataMakeState = j.PathRegState = BATPRN_STATE_DONE;
    ASSERT_EQ(BatPrnList_Add(&j), 0);
  }

  // The job as the list holds it now.
  static BatPrnJob Job(const std::string& id) {
    BatPrnJob out;
    memset(&out, 0xEE, sizeof(out));
    for (const BatPrnJob& j : vtprun::ListJobs())
      if (id == j.PrnReqID) out = j;
    return out;
  }

  // Waits (in real time, bounded) until the slot's thread has ended; false when it did not.
  static bool WaitEnded(int slot) {
    if (g_ThreadSlots[slot].hThread.load() == nullptr) return true;
    return WaitFor([slot] { return g_ThreadSlots[slot].Status == 4; });
  }
  template <class F>
  static bool WaitFor(F done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  static void RunMake() {
    ASSERT_EQ(Make_ThreadDataMake(kMakeSlot), 0);
    ASSERT_TRUE(WaitEnded(kMakeSlot));
  }
  static void RunDownload() {
    ASSERT_EQ(Make_ThreadDataDownload(kLoadSlot), 0);
    ASSERT_TRUE(WaitEnded(kLoadSlot));
  }

  // Requests of one program identifier or action, optionally for one job.
  std::vector<servicesim::ServiceRequest> Requests(const std::string& prog, const std::string& id = "",
                                                   size_t sim = 0) {
    std::vector<servicesim::ServiceRequest> out;
    for (auto& r : Sim(sim).Requests()) {
      if (r.prog != prog && r.action != prog) continue;
      if (!id.empty() && r.Param("PrnReqID") != id && r.Form("printid") != id) continue;
      out.push_back(r);
    }
    return out;
  }

  std::string Log() const { return vstest::ReadDebugLogUtf8(dir_.path()); }

  vstest::TempDir dir_;
  vstest::FastClock clock_{vstest::kThreadClockFactor};
  std::vector<std::unique_ptr<servicesim::ServiceSim>> sims_;
};

inline std::string Checksum() { return g_ReqFormChecksum; }

}  // namespace makedl
