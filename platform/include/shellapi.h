// Shell file operations of the platform layer (copy, move, delete and rename of files and whole
// folder trees), and the few kernel-side names the file helpers need that winbase.h lacks:
// the Windows folder, the executable's path and wide folder creation.
#pragma once

#include "winbase.h"
#include "wintypes.h"
#include "winuser.h"

#define FO_MOVE 0x1u
#define FO_COPY 0x2u
#define FO_DELETE 0x3u
#define FO_RENAME 0x4u

#define FOF_MULTIDESTFILES 0x1u
#define FOF_CONFIRMMOUSE 0x2u
#define FOF_SILENT 0x4u
#define FOF_RENAMEONCOLLISION 0x8u
#define FOF_NOCONFIRMATION 0x10u
#define FOF_ALLOWUNDO 0x40u
#define FOF_FILESONLY 0x80u
#define FOF_SIMPLEPROGRESS 0x100u
#define FOF_NOCONFIRMMKDIR 0x200u
#define FOF_NOERRORUI 0x400u

typedef WORD FILEOP_FLAGS;

typedef struct _SHFILEOPSTRUCTA {
  HWND hwnd;
  UINT wFunc;
  LPCSTR pFrom;  // names, each zero-terminated, the list ended by a second zero
  LPCSTR pTo;    // the same form; one name, or one per source with FOF_MULTIDESTFILES
  FILEOP_FLAGS fFlags;
  BOOL fAnyOperationsAborted;
  LPVOID hNameMappings;
  LPCSTR lpszProgressTitle;
} SHFILEOPSTRUCTA, *LPSHFILEOPSTRUCTA;

// Returns 0 when every operation was done, else a Windows error code (ERROR_FILE_NOT_FOUND for
// a missing source, ERROR_CANCELLED when an existing target would need a confirmation that
// nobody can give, ERROR_INVALID_NAME for a name that is no valid code-page text, ...). The
// names are code-page text and reach the file system in UTF-8; '/' separates folders.
// Folder trees are copied, moved and deleted without following symbolic links: a link is
// copied or removed as the link itself. Wildcards in names are not expanded.
int SHFileOperationA(LPSHFILEOPSTRUCTA op);

// The Windows folder. There are no drive letters here: the layer answers "C:\Windows".
UINT GetWindowsDirectoryA(LPSTR buf, UINT size);
// Path of a module; only the executable (a null module) is known to the kernel. A path that the
// code page cannot hold gives 0 (ERROR_NO_UNICODE_TRANSLATION).
DWORD GetModuleFileNameA(HMODULE module, LPSTR buf, DWORD size);
// Creates a folder named by a wide path (an optional "\\?\" prefix is taken off); the name
// reaches the file system exactly, in UTF-8, whatever its characters (a lone surrogate is no
// character: ERROR_INVALID_NAME).
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES sa);
