// The thread table: index checks, the settings copy with its widths, reset, request set-up from
// a slot, and the job front word between a job command and a run's end.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "httpserver.h"
#include "inetsvr.h"
#include "dispthread.h"
#include "jobfront.h"
#include "threadslot.h"

namespace {

ThreadSlotSettings Control(const std::string& kaisha, const std::string& user) {
  static std::string k, u;
  k = kaisha;
  u = user;
  ThreadSlotSettings c{};
  c.ComServer_Port = 8443;
  c.ComServer_HttpOrHttps = 1;
  c.ComServer = "svc.example";
  c.ComServerPath = "/Ruvix";
  c.UserID = u.c_str();
  c.SocietyNCD = "S1";
  c.KaishaNCD = k.c_str();
  c.SoshikiKbn = "123456789012345";
  c.JobID = "JOB";
  c.DLID = "DL";
  c.DebugLogSign = 1;
  c.DebugLogByte1 = 255;
  c.DebugLogByte0 = 254;
  c.DebugLogValue = 9;
  c.ProxyMode = 2;
  c.ProxyAddr = "";
  c.ProxyPort = 0;
  c.ProxyUser = "";
  c.ProxyPassword = "";
  c.ConnectTimeOut = 7;
  c.Error_RetryCount = 2;
  c.Error_RetryWaitTime = 10;
  return c;
}

}  // namespace

TEST(ThreadSlots, AccessorsRefuseIndexesOutsideTheTable) {
  ThreadSlots_Clear();
  int stop = 42;
  for (int bad : {-1, 16, 1000}) {
    EXPECT_EQ(ThreadSlot_CheckIndex(bad), -1);
    EXPECT_EQ(ThreadSlot_SetStatus(bad, 2), -1);
    EXPECT_EQ(ThreadSlot_SetHandle(bad, (HANDLE)1), -1);
    EXPECT_EQ(ThreadSlot_SetStartTick(bad), -1);
    EXPECT_EQ(ThreadSlot_SetAliveTick(bad), -1);
    EXPECT_EQ(ThreadSlot_Reset(bad), -1);
    EXPECT_EQ(ThreadSlot_GetStopRequest(bad, &stop), -1);
    EXPECT_EQ(ThreadSlot_RequestStop(bad, THREADSLOT_STOP_RUN), -1);
    EXPECT_EQ(stop, 42);
  }
  for (int i = 0; i < THREADSLOT_MAX; i++) EXPECT_EQ(g_ThreadSlots[i].Status.load(), 0);
  EXPECT_EQ(ThreadSlot_SetStatus(15, 3), 0);
  EXPECT_EQ(g_ThreadSlots[15].Status.load(), 3);
  g_ThreadSlots[0].StopRequest = 1;
  EXPECT_EQ(ThreadSlot_GetStopRequest(0, &stop), 0);
  EXPECT_EQ(stop, 1);
}

// A run's stop passed on after the release keeps the release's, and so does a front thread's
// reset of the slot before it starts a thread there; only a new control's table starts clear.
TEST(ThreadSlots, AStopRequestIsRaisedNeverLowered) {
  ThreadSlots_Clear();
  EXPECT_EQ(ThreadSlot_RequestStop(2, THREADSLOT_STOP_RUN), 0);
  EXPECT_EQ(g_ThreadSlots[2].StopRequest.load(), THREADSLOT_STOP_RUN);
  EXPECT_EQ(ThreadSlot_Reset(2), 0);
  EXPECT_EQ(g_ThreadSlots[2].StopRequest.load(), 0);
  EXPECT_EQ(ThreadSlot_RequestStop(2, THREADSLOT_STOP_RELEASE), 0);
  EXPECT_EQ(ThreadSlot_RequestStop(2, THREADSLOT_STOP_RUN), 0);
  EXPECT_EQ(g_ThreadSlots[2].StopRequest.load(), THREADSLOT_STOP_RELEASE);
  EXPECT_EQ(ThreadSlot_Reset(2), 0);
  EXPECT_EQ(g_ThreadSlots[2].StopRequest.load(), THREADSLOT_STOP_RELEASE);
  ThreadSlots_Clear();
  EXPECT_EQ(g_ThreadSlots[2].StopRequest.load(), 0);
}

TEST(ThreadSlots, SettingsAreCutToTheSlotsWidths) {
  ThreadSlots_Clear();
  ThreadSlotSettings c = Control(std::string(70, 'K'), std::string(300, 'U'));
  std::string longProxy(70, 'P');
  c.ProxyUser = longProxy.c_str();
  c.ProxyPassword = longProxy.c_str();
  std::string longJob(100, 'J');
  c.JobID = longJob.c_str();
  ASSERT_EQ(ThreadSlot_CopySettings(&c, 3), 0);
  const ThreadSlot& s = g_ThreadSlots[3];
  EXPECT_EQ(std::string(s.KaishaNCD), std::string(63, 'K'));
  EXPECT_EQ(std::string(s.UserID), std::string(255, 'U'));
  EXPECT_EQ(std::string(s.JobID), std::string(63, 'J'));
  EXPECT_EQ(std::string(s.ProxyUser), std::string(63, 'P'));
  EXPECT_EQ(std::string(s.ProxyPassword), std::string(63, 'P'));
  EXPECT_STREQ(s.SoshikiKbn, "123456789012345");
  EXPECT_STREQ(s.ComServer, "svc.example");
  EXPECT_STREQ(s.ComServerPath, "/Ruvix");
  EXPECT_STREQ(s.DLID, "DL");
  EXPECT_EQ(s.ComServer_Port, 8443);
  EXPECT_EQ(s.ComServer_HttpOrHttps, 1);
  EXPECT_EQ(s.DebugLogSign, 1);
  EXPECT_EQ(s.DebugLogByte1, 255);
  EXPECT_EQ(s.DebugLogByte0, 254);
  EXPECT_EQ(s.DebugLogValue, 9);
  EXPECT_EQ(s.ProxyMode, 2);
  EXPECT_EQ(s.ConnectTimeOut, 7);
  EXPECT_EQ(s.Error_RetryCount, 2);
  EXPECT_EQ(s.Error_RetryWaitTime, 10);
  EXPECT_EQ(g_ThreadSlots[2].ComServer[0], 0);  // only the named slot
}

TEST(ThreadSlots, ResetClearsTheRunButKeepsSettingsAndTitle) {
  ThreadSlots_Clear();
  ThreadSlotSettings c = Control("K", "U");
  ThreadSlot_CopySettings(&c, 1);
  ThreadSlot& s = g_ThreadSlots[1];
  s.Status = 4;
  s.StopRequest = 1;
  s.Result = 5;
  ThreadSlot_SetStartTick(1);
  s.TestMode = 12;
  strcpy(s.TestPrnReqID, "r");
  strcpy(s.TestTitle, "title");
  s.ElapsedTime = 99;
  g_TestRunState = 1;
  ASSERT_EQ(ThreadSlot_Reset(1), 0);
  EXPECT_EQ(s.Status.load(), 0);
  EXPECT_EQ(s.StopRequest.load(), 0);
  EXPECT_EQ(s.Result.load(), 0);
  EXPECT_EQ(s.StartTick.load(), 0u);
  EXPECT_EQ(s.TestMode, 0);
  EXPECT_EQ(s.TestPrnReqID[0], 0);
  EXPECT_EQ(s.ElapsedTime, 0);
  EXPECT_STREQ(s.TestTitle, "title");
  EXPECT_STREQ(s.UserID, "U");
  EXPECT_EQ(s.ConnectTimeOut, 7);
  EXPECT_EQ(g_TestRunState.load(), 1);
  ThreadSlots_Clear();
  EXPECT_EQ(g_TestRunState.load(), 0);
  EXPECT_EQ(s.UserID[0], 0);
  EXPECT_EQ(s.TestTitle[0], 0);
}

TEST(ThreadSlots, ResetSlotStillServesRequestsWithItsCopiedSettings) {
  ThreadSlots_Clear();
  vstest::HttpTestServer srv;
  srv.SetReply({.body = "listed"});
  ThreadSlotSettings c = Control("K", "user1");
  c.ComServer = "127.0.0.1";
  c.ComServer_HttpOrHttps = 0;
  c.ComServer_Port = srv.port();
  ThreadSlot_CopySettings(&c, 5);
  ThreadSlot_Reset(5);

  InetSvrParam p;
  ASSERT_EQ(InitInetSvrParamFromSlot(&p, 5), 0);
  EXPECT_EQ(p.ConnectTimeOut, 7);
  EXPECT_EQ(p.RetryCount, 2);
  EXPECT_EQ(p.RetryWaitTime, 10);
  const ThreadSlot& s = g_ThreadSlots[5];
  strcpy(p.ServerAddr, s.ComServer);
  p.Port = s.ComServer_Port;
  p.HttpOrHttps = s.ComServer_HttpOrHttps;
  p.ProxyMode = 0;
  snprintf(p.Param, sizeof p.Param, "/list?userid=%s", s.UserID);
  ASSERT_EQ(GetInetSvr_PageData_Retry(&p), 0);
  EXPECT_EQ(std::string(p.RecvData, p.RecvLen), "listed");
  EXPECT_EQ(srv.Requests().at(0).target, "/list?userid=user1");
  Close_GetInetSvr_PageData(&p);

  // An index outside the table keeps the defaults rather than reading past it.
  ASSERT_EQ(InitInetSvrParamFromSlot(&p, 99), 0);
  EXPECT_EQ(p.ConnectTimeOut, 60);
  EXPECT_EQ(p.RetryCount, 3);
}

// The job front between the page's job commands and the front threads. A job that a command
// claimed on its last screen, or took over after its panel was closed, never sets the end flag
// (the page would read it as the new job's end); a job that ended first does, and a command then
// finds no job at work. While a front thread of an earlier job lives, the new job's front thread
// starts in a slot of its own.
TEST(JobFront, TheCommandAndTheRunsEndExcludeEachOther) {
  struct Case {
    const char* name;
    int phase;       // where the front thread is when the command comes
    bool ended;      // it ended the run (its close button) before the command
    bool panelGone;  // as the command sees the display thread
    bool taken;      // the command is taken
    int endFlag;     // g_WorkerDone once the front thread has ended its run
  } cases[] = {
      {"a job at work on its panel", JOBFRONT_WORKING, false, false, false, 1},
      {"a job at work, its panel closed", JOBFRONT_WORKING, false, true, true, 0},
      {"a job on its last screen", JOBFRONT_LASTSCREEN, false, false, true, 0},
      {"a job that ended its run", JOBFRONT_LASTSCREEN, true, true, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ThreadSlots_Clear();
    g_WorkerDone = 0;
    const int first = JobFront_Take(false);  // no job works: taken
    ASSERT_EQ(first, 1);
    EXPECT_EQ(JobFront_Slot(0), 0);
    JobFront_Hand(0, first);
    std::atomic<int> ready{0}, go{0};
    std::atomic<bool> claimed{false};
    std::thread front([&] {
      EXPECT_EQ(JobFront_Begin(0, nullptr, 0), 0);
      if (c.phase == JOBFRONT_LASTSCREEN) JobFront_OnLastScreen();
      if (c.ended) JobFront_EndRun();
      ready = 1;
      while (go == 0 && !JobFront_Claimed()) std::this_thread::yield();
      claimed = JobFront_Claimed();
      JobFront_EndRun();
      JobFront_Ended();
    });
    while (ready == 0) std::this_thread::yield();
    const int second = JobFront_Take(c.panelGone);
    go = 1;
    front.join();
    EXPECT_EQ(second, c.taken ? 2 : 0);
    EXPECT_EQ(claimed.load(), c.taken);
    EXPECT_EQ(g_WorkerDone.load(), c.endFlag);
    EXPECT_EQ(JobFront_Current(), c.taken ? 2 : 1);
    EXPECT_EQ(g_FrontThreads.load(), c.taken ? 1 : 0);
  }
  // A command that takes over a job at work: the new front thread's slot is not the earlier
  // job's while that job's front thread lives, and is once it has ended.
  ThreadSlots_Clear();
  ASSERT_EQ(JobFront_Take(false), 1);
  g_ThreadSlots[0].Status = 2;
  ASSERT_EQ(JobFront_Take(true), 2);
  EXPECT_EQ(JobFront_Slot(0), 7);
  g_ThreadSlots[7].Status = 2;
  EXPECT_EQ(JobFront_Slot(1), 8);
  g_FrontThreads = 1;
  g_ThreadSlots[0].Status = 4;
  EXPECT_EQ(JobFront_Slot(0), 0);
  ThreadSlots_Clear();
  g_WorkerDone = 0;
}
