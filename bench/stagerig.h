// What a bench of the batch print run's stage threads sets up before its runs: the layer's root
// with a log folder, the job store and thread table, the control's polling settings, the report
// engine registered in that root, one printer of the embedded set; and the slots 1-5 pointed at
// the simulated service on loopback.
//
//   std::unique_ptr<vtprun::ReportEngine> engine;
//   if (!bench::StageRig_Start(root, "Office A4", &engine, &why)) ...
//   bench::StageRig_PointSlots(service.port(), 60);
//   ...
//   bench::StageRig_Stop(&engine);
#pragma once

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "debuglog.h"
#include "ole.h"
#include "runkit.h"
#include "sharedmem.h"
#include "stagepolling.h"
#include "threadslot.h"

namespace bench {

inline bool StageRig_Start(const std::string& root, const char* printerName,
                           std::unique_ptr<vtprun::ReportEngine>* engine, std::string* why) {
  std::filesystem::create_directories(root + "/plat");
  std::filesystem::create_directories(root + "/log");
  setenv("VS_PLAT_ROOT", (root + "/plat").c_str(), 1);
  setenv("VS_PLAT_PRINT", "embedded", 1);
  SetDebugLogFolder((root + "/log/").c_str());
  SharedMem_Init();
  ThreadSlots_Clear();
  // The control's own polling settings.
  g_PollingRetryCount = 6;
  g_PollingRetryWaitTime = 10;

  if (FAILED(CoInitialize(nullptr))) {
    *why = "no apartment";
    return false;
  }
  *engine = std::make_unique<vtprun::ReportEngine>();
  return (*engine)->Register(why) && vtprun::AddPrinters({printerName}, vtprun::kTwoTrays, why);
}

// The list and stage slots (1-5) serve the service at `port` with the control's retry settings.
inline void StageRig_PointSlots(int port, int connectTimeOutSec) {
  for (int slot = 1; slot <= 5; ++slot) {
    ThreadSlot& t = g_ThreadSlots[slot];
    snprintf(t.ComServer, sizeof(t.ComServer), "127.0.0.1");
    t.ComServerPath[0] = 0;
    t.ComServer_Port = port;
    t.ComServer_HttpOrHttps = 0;
    t.ProxyMode = 0;
    t.ConnectTimeOut = connectTimeOutSec;
    t.Error_RetryCount = 3;
    t.Error_RetryWaitTime = 5000;
    snprintf(t.UserID, sizeof(t.UserID), "u1");
    snprintf(t.JobID, sizeof(t.JobID), "77");
  }
}

// Waits in real time, at most `limitMs`, until the slot's thread has ended; false on time-out.
inline bool StageRig_WaitEnded(int slot, double limitMs) {
  auto t0 = std::chrono::steady_clock::now();
  while (g_ThreadSlots[slot].Status != 4) {
    if (std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() > limitMs)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline void StageRig_Stop(std::unique_ptr<vtprun::ReportEngine>* engine) {
  if (!*engine) return;
  SharedMem_Term();
  CoUninitialize();
  engine->reset();
}

}  // namespace bench
