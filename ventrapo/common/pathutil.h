// Temporary folder, host program folder and path texts.
#pragma once

extern char g_TempFolder[1024];
extern char g_ExeFolder[1024];

int GetDefaultTempFolder(char* out);
void SetTempFolder(const char* path);
void GetTempFolder(char* out);
int InitExeFolder(void);
int CutLastBackslash(char* text);
// Outputs may be null; each given one holds at least 261 bytes.
int SplitPathBack(const char* path, char* drive, char* folder, char* name, char* extension);
