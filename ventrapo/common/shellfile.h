// Copy, move and delete of files and folder trees through the shell.
#pragma once

int ShellFileOp(const char* from, const char* to, int operation);
int ShellCopy(const char* from, const char* to);
int ShellMove(const char* from, const char* to);
int DeleteFolderTree(const char* path);
