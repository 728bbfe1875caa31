// Running a program file and waiting for it, and starting a program of the host's own folder.
#pragma once

// Starts the file itself (never through a command interpreter: the path is a file name and
// nothing more) in a process group of its own and waits up to `seconds`, in steps of one
// second. 0 it ended; 1 the file does not exist (nothing started); 2 it could not be started;
// 99 it still runs (it is left running; at once for 0 seconds).
int RunCommandWait(const char* path, int seconds);
// Starts g_ExeFolder + `name` without waiting. 0 started; 1 the folder is not known yet
// (InitExeFolder) or the file does not exist; 2 it could not be started.
int RunExeFolderProgram(const char* name);
