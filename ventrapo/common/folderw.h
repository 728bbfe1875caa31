// Folder creation from wide paths.
#pragma once

#include "windows.h"

int CreateFolderPathW(const WCHAR* path, int withName);
int CreateFolderForFileW(const WCHAR* path);
int CreateFolderAllW(const WCHAR* path);
