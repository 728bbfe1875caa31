// Processes of the kernel facility: starting a program and waiting for it, opening a running
// process by its id, the version of the system, and the account behind a process.
//
// A program is always the file named by the application name, started directly with an
// argument vector: nothing here runs a shell, so quotes, '&' or blanks in a path are bytes of a
// file name. Every child is reaped by the layer, whether or not its handles are still open.
#pragma once

#include "winbase.h"
#include "wintypes.h"

#define ERROR_BAD_EXE_FORMAT 193L
#define ERROR_NONE_MAPPED 1332L

// Creation flags.
#define CREATE_NEW_PROCESS_GROUP 0x00000200u
#define NORMAL_PRIORITY_CLASS 0x00000020u

// Access rights of OpenProcess and OpenProcessToken (only checked for being asked).
#define PROCESS_TERMINATE 0x0001u
#define PROCESS_VM_READ 0x0010u
#define PROCESS_QUERY_INFORMATION 0x0400u
#define SYNCHRONIZE 0x00100000u
#define TOKEN_QUERY 0x0008u

typedef struct _STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;  // a second handle to the same process: there is no separate first thread
  DWORD dwProcessId;
  DWORD dwThreadId;  // the process id again
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;

// Starts the file `application` (required: a command line is never searched for a program).
// `command_line`, when given, is split at blanks and tabs outside double quotes into the
// argument vector (its first word becomes argv[0]); without it argv is just the application.
// CREATE_NEW_PROCESS_GROUP puts the child in a process group of its own. With
// `inherit_handles` FALSE the child receives no descriptor beyond the standard three. A null
// environment or folder gives the caller's. Fails with ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED
// or ERROR_BAD_EXE_FORMAT when the file cannot be run; nothing is started then. The file, the
// command line and the folder are code-page text, handed to the system in UTF-8 (a text that
// is no valid code-page text: ERROR_INVALID_NAME).
BOOL CreateProcessA(LPCSTR application, LPSTR command_line, LPSECURITY_ATTRIBUTES process_sa,
                    LPSECURITY_ATTRIBUTES thread_sa, BOOL inherit_handles, DWORD flags,
                    LPVOID environment, LPCSTR current_directory, LPSTARTUPINFOA startup,
                    LPPROCESS_INFORMATION info);
// STILL_ACTIVE while it runs; then its exit status, or 128 + the signal that ended it.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exit_code);
// Kills the process (SIGKILL) when it is a child started here; others are refused.
BOOL TerminateProcess(HANDLE process, UINT exit_code);
// A handle to any running process of the machine (for its id and its owner). Waiting on it
// works only for children started here; for others it fails.
HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD process_id);
DWORD GetProcessId(HANDLE process);

// ---- the system's version -----------------------------------------------------------------
#define VER_PLATFORM_WIN32s 0u
#define VER_PLATFORM_WIN32_WINDOWS 1u
#define VER_PLATFORM_WIN32_NT 2u

typedef struct _OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
} OSVERSIONINFOA, *LPOSVERSIONINFOA;

// The layer answers as an NT system of major version 10. Fails (ERROR_INVALID_PARAMETER) when
// dwOSVersionInfoSize is not the structure's size.
BOOL GetVersionExA(LPOSVERSIONINFOA info);

// ---- accounts -----------------------------------------------------------------------------
// A security identifier of the layer names one user account (a Linux user id).
typedef struct _SID {
  BYTE Revision;
  BYTE SubAuthorityCount;
  BYTE IdentifierAuthority[6];
  DWORD SubAuthority[2];
} SID, *PSID;

typedef struct _SID_AND_ATTRIBUTES {
  PSID Sid;
  DWORD Attributes;
} SID_AND_ATTRIBUTES;

typedef struct _TOKEN_USER {
  SID_AND_ATTRIBUTES User;
} TOKEN_USER, *PTOKEN_USER;

typedef enum _TOKEN_INFORMATION_CLASS { TokenUser = 1 } TOKEN_INFORMATION_CLASS;
typedef enum _SID_NAME_USE { SidTypeUser = 1 } SID_NAME_USE, *PSID_NAME_USE;

// The calling process's account name; `size` in: the buffer, out: the bytes written with the
// terminator (or the size needed, with ERROR_INSUFFICIENT_BUFFER).
BOOL GetUserNameA(LPSTR name, LPDWORD size);
// The access token of a process: the account that owns it.
BOOL OpenProcessToken(HANDLE process, DWORD access, HANDLE* token);
// TokenUser only. With a buffer too small, fails with ERROR_INSUFFICIENT_BUFFER and the size
// needed in `needed`. The SID lies inside the caller's buffer.
BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, LPVOID info, DWORD size,
                         LPDWORD needed);
// The account of a SID (`system` must be null: only this machine). Sizes in characters: in, the
// buffers; out, the name's length without the terminator (or the size needed with it, with
// ERROR_INSUFFICIENT_BUFFER). An id without an account fails with ERROR_NONE_MAPPED. The domain
// is the machine's name.
BOOL LookupAccountSidA(LPCSTR system, PSID sid, LPSTR name, LPDWORD name_size, LPSTR domain,
                       LPDWORD domain_size, PSID_NAME_USE use);
