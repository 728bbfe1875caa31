// Debug log, time texts, change tracker and the file primitives the log needs.
#pragma once

#include <atomic>

#include "windows.h"

// The log's two files in the log folder: the current one, and the one it was moved to when it
// reached 10 MiB. The log transfer packs and deletes these two names and no other.
#define DEBUGLOG_FILE_NAME "RorAZevo.Log"
#define DEBUGLOG_OLD_FILE_NAME "ActvXTest_o.Log"

extern char g_DebugLogFolder[1024];
extern CRITICAL_SECTION g_DebugLogLock;

void InitDebugLog(void);
// Sets or clears the log folder (under the log lock; the text is cut to 1023 bytes).
void SetDebugLogFolder(const char* folder);
// Copies the log folder into `out` (at least 1024 bytes) under the log lock.
void GetDebugLogFolder(char* out);

// Hold the log lock: no line is appended and no file moved aside until DebugLogUnlock. The log
// transfer holds it while it moves the log files away, so that later lines start fresh files
// and none is appended to a file being packed. Re-entrant on the same thread.
void DebugLogLock(void);
void DebugLogUnlock(void);

void DebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void WriteDebugLog(const char* text);
void DebugLogEx(int kind, int code, int flag, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void WriteDebugLogEx(int kind, int code, int flag, const char* text);

int GetNowTimeStr(char* out);
int GetNowTimeStrFull(char* out);
int GetNowTimeStrLog(char* out);
int GetNowTimeStamp(char* stamp, char* text);
int FileTimeToStr(const FILETIME* ft, char* out);

struct ChangeTrack {
  int value[10];
  int repeat[10];
  int prevValue[10];
  int prevRepeat[10];
};
int CheckValueChange(ChangeTrack* track, int slot, int value);

int FileExists(const char* path);
int AppendFile(const char* path, const char* text);
int CreateFolderPath(const char* path, int withName);
int CreateFolderAll(const char* path);
int CreateFolderForFile(const char* path);
