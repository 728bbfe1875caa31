// Kernel facility of the platform layer: errors, handles, threads, locks, named objects,
// time, files and folders, code pages and the machine's name.
#pragma once

#include <pthread.h>

#include "wintypes.h"

// ---- errors -------------------------------------------------------------------------------
#define ERROR_SUCCESS 0L
#define NO_ERROR 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_HANDLE_EOF 38L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_BUFFER_OVERFLOW 111L
#define ERROR_DISK_FULL 112L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_NOT_OWNER 288L
#define ERROR_TOO_MANY_POSTS 298L
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#define ERROR_NOT_FOUND 1168L
#define ERROR_CANCELLED 1223L
#define ERROR_TIMEOUT 1460L

DWORD GetLastError(void);
void SetLastError(DWORD code);

// ---- debugger output ------------------------------------------------------------------------
// What a program tells a debugger. There is no debugger to attach here: the text goes to
// standard error (as UTF-8), which is where whoever runs the host looks.
void OutputDebugStringW(LPCWSTR text);

// ---- handles and threads ------------------------------------------------------------------
// Every HANDLE of the layer (thread, mutex, semaphore, file, find) is an object that stays
// valid until CloseHandle, whatever became of what it refers to.
BOOL CloseHandle(HANDLE h);

#define STILL_ACTIVE 259
#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0u
#define WAIT_ABANDONED 0x80u
#define WAIT_TIMEOUT 258u
#define WAIT_FAILED 0xFFFFFFFFu

// Starts a thread; returns its handle as an integer, or (uintptr_t)-1 when it could not be made.
// Unlike the C run-time of Windows, the handle stays valid until it is closed.
uintptr_t _beginthread(void (*start)(void*), unsigned stack_size, void* arg);
void _endthread(void);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exit_code);
// Marks the thread killed: its handle reads ended (exit code `code`) at once; the thread itself
// unwinds (plat::ThreadKilled) at its next wait inside the layer. The call waits a moment for
// that; a thread that has not left by then (stuck outside the layer's waits) runs on, and the
// call fails with ERROR_TIMEOUT, so that its caller can say the thread was not ended.
BOOL TerminateThread(HANDLE thread, DWORD code);
// Cancels the synchronous I/O that `thread` has pending: a call of the print facility waiting on
// a print server fails at once. Later calls of the thread are not affected. ERROR_NOT_FOUND when
// the thread has no such call pending.
BOOL CancelSynchronousIo(HANDLE thread);
DWORD GetCurrentThreadId(void);
DWORD GetCurrentProcessId(void);
// Thread handles: signalled once the thread has ended (or was terminated).
// Mutex and semaphore handles: acquire.
DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds);

// ---- critical sections (re-entrant) -------------------------------------------------------
typedef struct _CRITICAL_SECTION {
  pthread_mutex_t mutex;
  int ready;
} CRITICAL_SECTION, *LPCRITICAL_SECTION;

void InitializeCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);

LONG InterlockedIncrement(LONG volatile* p);
LONG InterlockedDecrement(LONG volatile* p);
LONG InterlockedExchange(LONG volatile* p, LONG v);
LONG InterlockedExchangeAdd(LONG volatile* p, LONG v);
LONG InterlockedCompareExchange(LONG volatile* p, LONG exchange, LONG comparand);

// ---- named objects (shared by every process of the same user) -----------------------------
// A name that exists already gives a handle to the existing object and sets
// ERROR_ALREADY_EXISTS; the object lives while any handle to it, in any process, is open.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES sa, BOOL initial_owner, LPCSTR name);
BOOL ReleaseMutex(HANDLE mutex);
HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES sa, LONG initial, LONG maximum, LPCSTR name);
BOOL ReleaseSemaphore(HANDLE sem, LONG count, LONG* previous);

// ---- time ---------------------------------------------------------------------------------
// GetTickCount and Sleep read the layer's clock, which tests may speed up (plat::SetClockFactor
// or the environment setting VS_PLAT_CLOCK_FACTOR): every count and limit of the code stays as
// written while real time runs faster.
DWORD GetTickCount(void);
ULONGLONG GetTickCount64(void);
void Sleep(DWORD milliseconds);

void GetLocalTime(LPSYSTEMTIME st);
void GetSystemTime(LPSYSTEMTIME st);
void GetSystemTimeAsFileTime(LPFILETIME ft);
BOOL FileTimeToLocalFileTime(const FILETIME* utc, LPFILETIME local);
BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME utc);
BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st);
BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft);

// ---- files and folders --------------------------------------------------------------------
// Paths are text in the ANSI code page, as for the narrow calls of Windows; a file is named in
// the file system by the same characters in UTF-8 (plat::AnsiToFsName), and what a listing or
// a path query gives back is code-page text again. A path that is no valid code-page text
// fails with ERROR_INVALID_NAME; a name on disk that the code page cannot hold is left out of
// a listing, and a path query that would give one fails with ERROR_NO_UNICODE_TRANSLATION,
// so no name is ever handed out with "?" in it. '/' separates folders; a 0x5C byte may be the
// trail byte of a double-byte character and is then part of it.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x1u
#define FILE_SHARE_WRITE 0x2u
#define FILE_SHARE_DELETE 0x4u
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u
#define FILE_ATTRIBUTE_READONLY 0x1u
#define FILE_ATTRIBUTE_HIDDEN 0x2u
#define FILE_ATTRIBUTE_SYSTEM 0x4u
#define FILE_ATTRIBUTE_DIRECTORY 0x10u
#define FILE_ATTRIBUTE_ARCHIVE 0x20u
#define FILE_ATTRIBUTE_NORMAL 0x80u
// CreateFileA: a symbolic link in the file's place is not followed; the call fails with
// ERROR_ACCESS_DENIED instead of reaching what the link points to.
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define MOVEFILE_REPLACE_EXISTING 0x1u
#define MOVEFILE_COPY_ALLOWED 0x2u

typedef struct _WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                   DWORD disposition, DWORD flags, HANDLE template_file);
BOOL ReadFile(HANDLE h, LPVOID buf, DWORD to_read, LPDWORD read, LPVOID overlapped);
BOOL WriteFile(HANDLE h, LPCVOID buf, DWORD to_write, LPDWORD written, LPVOID overlapped);
DWORD SetFilePointer(HANDLE h, LONG distance, LONG* distance_high, DWORD method);
BOOL SetEndOfFile(HANDLE h);
BOOL FlushFileBuffers(HANDLE h);
DWORD GetFileSize(HANDLE h, LPDWORD size_high);
BOOL GetFileSizeEx(HANDLE h, LARGE_INTEGER* size);
BOOL GetFileTime(HANDLE h, LPFILETIME creation, LPFILETIME access, LPFILETIME write);

BOOL DeleteFileA(LPCSTR name);
BOOL MoveFileA(LPCSTR from, LPCSTR to);
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);
BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL fail_if_exists);
BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES sa);
BOOL RemoveDirectoryA(LPCSTR path);
DWORD GetFileAttributesA(LPCSTR path);
BOOL SetFileAttributesA(LPCSTR path, DWORD attributes);
DWORD GetTempPathA(DWORD size, LPSTR buf);
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buf);

// Wildcards as Windows matches them: '*' and '?' without regard to case, "*.*" matches every
// name (also names without a dot). The pattern's folder part is taken as it is.
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);
BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data);
BOOL FindClose(HANDLE find);

// ---- code pages ---------------------------------------------------------------------------
// The ANSI code page is 932 whatever the locale. 932 follows Windows' table (including its
// NEC and IBM extensions and user-defined area); characters that cannot be mapped become "?".
#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_THREAD_ACP 3u
#define CP_UTF8 65001u
#define MB_PRECOMPOSED 0x1u
#define MB_ERR_INVALID_CHARS 0x8u
#define WC_NO_BEST_FIT_CHARS 0x400u

UINT GetACP(void);
UINT GetOEMCP(void);
BOOL IsDBCSLeadByte(BYTE b);
BOOL IsDBCSLeadByteEx(UINT code_page, BYTE b);
int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR src, int src_len, LPWSTR dst,
                        int dst_len);
int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR src, int src_len, LPSTR dst,
                        int dst_len, LPCSTR default_char, LPBOOL used_default);

// ---- libraries loaded at run time -------------------------------------------------------
// void(void) rather than an INT_PTR result: the compiler lets callers cast it to their own
// function type without a warning.
typedef void (*FARPROC)(void);

// Loads a shared library by its absolute path. There is no search: a bare name or a relative
// path is refused (ERROR_MOD_NOT_FOUND), so that neither the current folder nor a search path
// can put another library in its place. A final ".dll" (any case) names the library's build
// for this system: "<name>.so" is loaded instead. The narrow path is code-page text (a path it
// cannot be: ERROR_INVALID_NAME); the wide one holds every character of a folder's name.
HMODULE LoadLibraryA(LPCSTR path);
HMODULE LoadLibraryW(LPCWSTR path);
BOOL FreeLibrary(HMODULE module);
// A name that is a C identifier is looked up as it is. Any other name, such as a decorated C++
// name ("?F@@YAHXZ"), is not a symbol a compiler here can define; it is looked up escaped:
// every byte outside A-Z, a-z and 0-9 becomes '_' followed by its two upper-case hex digits
// ("_3FF_40_40YAHXZ"), and a library exports the function under that name. Ordinals are not
// supported (ERROR_PROC_NOT_FOUND).
FARPROC GetProcAddress(HMODULE module, LPCSTR name);

// ---- machine ------------------------------------------------------------------------------
#define MAX_COMPUTERNAME_LENGTH 15
BOOL GetComputerNameA(LPSTR buf, LPDWORD size);
typedef enum _COMPUTER_NAME_FORMAT {
  ComputerNameNetBIOS,
  ComputerNameDnsHostname,
  ComputerNameDnsDomain,
  ComputerNameDnsFullyQualified,
  ComputerNamePhysicalNetBIOS,
  ComputerNamePhysicalDnsHostname,
  ComputerNamePhysicalDnsDomain,
  ComputerNamePhysicalDnsFullyQualified,
  ComputerNameMax
} COMPUTER_NAME_FORMAT;
// The DNS host name formats only (the host name's first label, as it is); others fail with
// ERROR_INVALID_PARAMETER. *size in characters: with a small buffer, the room needed with the
// terminator and ERROR_MORE_DATA; else the length. A host without a name fails too. The host
// name is the system's, or VS_PLAT_HOST_NAME when set (empty: a host without a name).
BOOL GetComputerNameExW(COMPUTER_NAME_FORMAT format, LPWSTR buf, LPDWORD size);
