// The engine's threads run outside a page: a root folder of their own with two printers in the
// embedded set and the report engine registered there, the thread slots and the shared stores
// set up, short polling settings, on a sped-up clock. A test stops its slots in its TearDown
// before it calls this one's.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "debuglog.h"
#include "logtext.h"
#include "ole.h"
#include "runkit.h"
#include "service.h"
#include "sharedmem.h"
#include "stagepolling.h"
#include "testsupport.h"
#include "threadslot.h"

namespace vtptest {

// Waits in real time, at most `seconds`, until `done` holds (the layer's clock runs fast); false
// on time-out.
template <class F>
bool WaitFor(F done, int seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

inline const char* const kRunPrinters[] = {"Office A4", "Back Office"};

class EngineRun : public ::testing::Test {
 protected:
  explicit EngineRun(double clockFactor) : clock_(clockFactor) {}

  void SetUp() override {
    SetDebugLogFolder((dir_.path() + "/").c_str());
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    std::string why;
    ASSERT_TRUE(engine_.Register(&why)) << why;
    const vtprun::Trays trays = {{256, "Upper"}, {257, "Lower"}};
    ASSERT_TRUE(vtprun::AddPrinters({std::begin(kRunPrinters), std::end(kRunPrinters)}, trays, &why)) << why;
    ThreadSlots_Clear();
    SharedMem_Init();
    g_PollingRetryCount = 2;
    g_PollingRetryWaitTime = 1;
  }
  void TearDown() override {
    sim_.reset();
    SharedMem_Term();
    ThreadSlots_Clear();
    CoUninitialize();
    SetDebugLogFolder("");
  }

  std::string Log() const { return vstest::ReadDebugLogUtf8(dir_.path()); }

  vstest::TempDir dir_;
  vstest::ScopedEnv root_{"VS_PLAT_ROOT", dir_.path() + "/root"};
  vstest::ScopedEnv backend_{"VS_PLAT_PRINT", "embedded"};
  vstest::FastClock clock_;
  vtprun::ReportEngine engine_;
  std::unique_ptr<servicesim::ServiceSim> sim_;
};

}  // namespace vtptest
