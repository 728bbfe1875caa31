// Whole-file reads and writes, sizes, a size-limited append and joining two files.
#pragma once

#include <cstdint>

int ReadFileBytes(const char* path, char* buffer, uint32_t n);
int ReadFileText(const char* path, char* buffer);
int WriteFileText(const char* path, const char* text);
int AppendFileLimited(const char* path, const char* text, uint32_t limit);
uint32_t GetFileLength(const char* path);
int GetFileLength64(const char* path, uint64_t* size);
int JoinFiles(const char* first, const char* second, const char* target);
