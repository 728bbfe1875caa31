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

// A run's stop passed on after the release keeps the release's.
TEST(ThreadSlots, AStopRequestIsRaisedNeverLowered) {
  ThreadSlots_Clear();
  EXPECT_EQ(ThreadSlot_RequestStop(2, THREADSLOT_STOP_RUN), 0);
  EXPECT_EQ(g_ThreadSlots[2].StopRequest.load(), THREADSLOT_STOP_RUN);
  EXPECT_EQ(ThreadSlot_RequestStop(2, THREADSLOT_STOP_RELEASE), 0);
  EXPECT_EQ(ThreadSlot_RequestStop(2, THREADSLOT_STOP_RUN), 0);
  EXPECT_EQ(g_ThreadSlots[2].StopRequest.load(), THREADSLOT_STOP_RELEASE);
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

// The job front word between the page's job command and the front thread's end of the run. A
// run that a command claimed on its last screen, or took over after its panel was closed, never
// sets the end flag (the page would read it as the new job's end); a run that ends first does,
// and a command then finds it working and takes it over rather than claim it.
TEST(JobFront, TheCommandAndTheRunsEndExcludeEachOther) {
  struct Case {
    const char* name;
    int32_t state;   // the front thread's
    bool panelGone;  // as the command sees the display thread
    int take;        // JobFront_Take's answer
    int endFlag;     // g_WorkerDone after the front thread's JobFront_EndRun
  } cases[] = {
      {"no job", JOBFRONT_NONE, false, JOBFRONT_TAKE_NOW, -1},
      {"a job at work on its panel", JOBFRONT_WORKING, false, JOBFRONT_TAKE_REFUSED, 1},
      {"a job at work, its panel closed", JOBFRONT_WORKING, true, JOBFRONT_TAKE_LATER, 0},
      {"a job on its last screen", JOBFRONT_LASTSCREEN, false, JOBFRONT_TAKE_NOW, 0},
      {"a job being taken over", JOBFRONT_TAKENOVER, true, JOBFRONT_TAKE_REFUSED, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_JobFront = c.state;
    g_WorkerDone = 0;
    std::atomic<int> take{-1};
    std::thread page([&] { take = JobFront_Take(c.panelGone); });
    if (c.state == JOBFRONT_LASTSCREEN) {
      // The command has claimed the run and waits for its end; the close button comes now.
      while (g_JobFront.load() != JOBFRONT_CLAIMED) std::this_thread::yield();
      EXPECT_TRUE(JobFront_Claimed());
      JobFront_EndRun();
      EXPECT_EQ(g_WorkerDone, 0);
      JobFront_Ended();
    }
    page.join();
    EXPECT_EQ(take, c.take);
    if (c.endFlag >= 0 && c.state != JOBFRONT_LASTSCREEN) {
      JobFront_EndRun();
      EXPECT_EQ(g_WorkerDone, c.endFlag);
    }
  }
  // A run taken over hands the word to the job that waits for it when it ends.
  g_JobFront = JOBFRONT_WORKING;
  ASSERT_EQ(JobFront_Take(true), JOBFRONT_TAKE_LATER);
  EXPECT_FALSE(JobFront_StartTakenOver());
  JobFront_Ended();
  EXPECT_EQ(JobFront_Take(true), JOBFRONT_TAKE_REFUSED);
  EXPECT_TRUE(JobFront_StartTakenOver());
  EXPECT_EQ(g_JobFront, JOBFRONT_WORKING);
  // A run's close that comes before the command: the end flag is set, and the command that
  // follows takes the run over until it has ended.
  g_JobFront = JOBFRONT_LASTSCREEN;
  g_WorkerDone = 0;
  JobFront_EndRun();
  EXPECT_EQ(g_WorkerDone, 1);
  EXPECT_EQ(JobFront_Take(true), JOBFRONT_TAKE_LATER);
  g_JobFront = JOBFRONT_NONE;
  g_WorkerDone = 0;
}
