// The load-test driver: routines that measure the batch print pipeline against a test server.
// A script of parameter-file records ("bt_cmd.txt" in the test folder) drives test print data
// creations, downloads and prints; the load test runs the creation, download and print stages
// over the job list and writes a timing report into the debug log; a monitor logs processor and
// memory counters. Nothing of the control starts them: each waits for g_TestRunState, which only
// a test harness sets to a running value.
#pragma once

#include <cstdint>
#include <string>

#include "threadslot.h"

// Record kinds of the script (its iparam4).
#define LOADTEST_REC_PRINTFILE 0
#define LOADTEST_REC_MAKE 10
#define LOADTEST_REC_DOWNLOAD 11
#define LOADTEST_REC_MAKE_DOWNLOAD 12
#define LOADTEST_REC_MAKE_DOWNLOAD_PRINT 13
#define LOADTEST_REC_JOB 15
#define LOADTEST_REC_STORE_LIMITS 16
#define LOADTEST_REC_PROXY 98
#define LOADTEST_REC_SERVER 99

// TestDownloadRsi: the downloaded file could not be created.
#define LOADTEST_FILE_FAILED 99

// The test connection settings, separate from the control's: set by the script, used by the
// test requests instead of a slot's settings.
struct LoadTestSettings {
  char ServerAddr[256];
  int32_t ServerPort;
  int32_t HttpOrHttps;  // 1 = HTTPS
  int32_t ProxyMode;
  char ProxyAddr[256];
  int32_t ProxyPort;
  char ProxyUser[256];
  char ProxyPassword[256];
};
extern LoadTestSettings g_LoadTestSettings;

// The test folder: "ActiveXTestN" under the layer's root folder unless a folder is set here
// (empty: back to that default). Code-page text; empty, with a line in the debug log, when
// the root folder's name has a character the code page lacks.
void LoadTest_SetFolder(const char* folder);
std::string LoadTest_Folder(void);

// The script driver (a thread body: returns when done).
void RunTestCommandFile(void);
// Starter of the test download thread: 0, -1 no thread, -2 no start signal.
int Make_ThreadTestDownload(int slot);
void ThreadProc_TestDownload(void* startWord);
// Creates and/or downloads print data for the slot's test job, by its TestMode. A creation
// reply naming a data path too long for the slot is logged whole and nothing is downloaded.
// Always 0.
int TestDownloadMain(int slot);
// Downloads the print data at `dataPath` into the test folder's "DownLoadRSI" folder and stores
// the file's path in the slot's TestFileName. 0, or LOADTEST_FILE_FAILED when the file could not
// be made (the slot's file name then stays as it was).
int TestDownloadRsi(int slot, const char* user, const char* dataPath);
// The load test over the stages in slots 1-3, with its two reports (a thread body). When
// g_TestRunState leaves 1 the stages are asked to stop, and the reports wait until they have ended.
void LoadTestMain(void);
// The processor and memory monitor (a thread body): ends when g_TestRunState is 2.
void PdhMonitorProc(void);
// Fills the job list, the store limits and the test settings from the script. Always 0.
int ReadTestCommandFile(void);
// Runs the batch print list request in a sub-thread owned by `slot`; the runner's result.
int RequestBatPrnListDummy(int slot);
