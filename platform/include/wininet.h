// Inet facility of the platform layer: the synchronous HTTP(S) subset of WinInet, over libcurl.
//
// One request handle makes one exchange: HttpSendRequestA sends and returns once the final
// reply's headers have arrived; InternetReadFile then hands the body out in pieces of at most
// the size asked for. Certificates are always validated; the layer trusts, besides the system's
// authorities, the PEM file named by the environment setting VS_PLAT_CA_FILE (read at every
// send, so a test can trust its own authority without switching validation off).
//
// Proxies: INTERNET_OPEN_TYPE_PRECONFIG reads the usual environment settings (http_proxy,
// https_proxy, all_proxy, no_proxy); INTERNET_OPEN_TYPE_DIRECT uses none; INTERNET_OPEN_TYPE_PROXY
// uses the "host:port" text given to InternetOpenA, with the user and password set on the
// request. Redirects are followed as WinInet does, never from HTTPS to HTTP.
//
// A thread that TerminateThread has marked killed aborts its transfer at once; the layer's call
// then unwinds the thread (plat::ThreadKilled) when it returns.
#pragma once

#include "windows.h"

typedef void* HINTERNET;
typedef HINTERNET* LPHINTERNET;
typedef WORD INTERNET_PORT;

// ---- access types, services, ports --------------------------------------------------------
#define INTERNET_OPEN_TYPE_PRECONFIG 0u
#define INTERNET_OPEN_TYPE_DIRECT 1u
#define INTERNET_OPEN_TYPE_PROXY 3u

#define INTERNET_SERVICE_HTTP 3u

#define INTERNET_INVALID_PORT_NUMBER 0
#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443

// ---- request flags ------------------------------------------------------------------------
#define INTERNET_FLAG_RELOAD 0x80000000u
#define INTERNET_FLAG_NO_CACHE_WRITE 0x04000000u
#define INTERNET_FLAG_SECURE 0x00800000u
#define INTERNET_FLAG_NO_AUTO_REDIRECT 0x00200000u

// ---- options ------------------------------------------------------------------------------
#define INTERNET_OPTION_CONNECT_TIMEOUT 2u
#define INTERNET_OPTION_SEND_TIMEOUT 5u
#define INTERNET_OPTION_RECEIVE_TIMEOUT 6u
#define INTERNET_OPTION_DATA_SEND_TIMEOUT 7u
#define INTERNET_OPTION_DATA_RECEIVE_TIMEOUT 8u
#define INTERNET_OPTION_PROXY_USERNAME 43u
#define INTERNET_OPTION_PROXY_PASSWORD 44u

// ---- header queries -----------------------------------------------------------------------
#define HTTP_QUERY_CONTENT_LENGTH 5u
#define HTTP_QUERY_STATUS_CODE 19u
#define HTTP_QUERY_FLAG_NUMBER 0x20000000u

// ---- errors (GetLastError after a failed call) --------------------------------------------
#define ERROR_INTERNET_TIMEOUT 12002L
#define ERROR_INTERNET_INTERNAL_ERROR 12004L
#define ERROR_INTERNET_INVALID_URL 12005L
#define ERROR_INTERNET_NAME_NOT_RESOLVED 12007L
#define ERROR_INTERNET_INVALID_OPTION 12009L
#define ERROR_INTERNET_OPERATION_CANCELLED 12017L
#define ERROR_INTERNET_INCORRECT_HANDLE_TYPE 12018L
#define ERROR_INTERNET_INCORRECT_HANDLE_STATE 12019L
#define ERROR_INTERNET_CANNOT_CONNECT 12029L
#define ERROR_INTERNET_CONNECTION_ABORTED 12030L
#define ERROR_INTERNET_CONNECTION_RESET 12031L
#define ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR 12040L
#define ERROR_INTERNET_INVALID_CA 12045L
#define ERROR_HTTP_HEADER_NOT_FOUND 12150L
#define ERROR_HTTP_INVALID_SERVER_RESPONSE 12152L
#define ERROR_HTTP_REDIRECT_FAILED 12156L
#define ERROR_INTERNET_SECURE_FAILURE 12175L

// ---- calls --------------------------------------------------------------------------------
// Only synchronous use is offered: `flags` of InternetOpenA must be 0.
HINTERNET InternetOpenA(LPCSTR agent, DWORD access_type, LPCSTR proxy, LPCSTR proxy_bypass,
                        DWORD flags);
// Time-outs are milliseconds on the layer's clock (0 or 0xFFFFFFFF: no limit). The connect
// time-out bounds the connection and TLS handshake; the send and receive time-outs bound how
// long an exchange may go without moving a byte.
BOOL InternetSetOptionA(HINTERNET h, DWORD option, LPVOID buffer, DWORD length);
// Records the server; like WinInet it does not connect yet (the send does).
HINTERNET InternetConnectA(HINTERNET session, LPCSTR server, INTERNET_PORT port, LPCSTR user,
                           LPCSTR password, DWORD service, DWORD flags, DWORD_PTR context);
HINTERNET HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR object, LPCSTR version,
                           LPCSTR referrer, LPCSTR* accept_types, DWORD flags, DWORD_PTR context);
// `headers_length` and `optional_length` count bytes; (DWORD)-1 takes `headers` up to its NUL.
// A POST without optional data sends an empty body.
BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headers_length, LPVOID optional,
                      DWORD optional_length);
BOOL HttpQueryInfoA(HINTERNET request, DWORD info_level, LPVOID buffer, LPDWORD buffer_length,
                    LPDWORD index);
// Delivers at most `to_read` bytes; 0 bytes with TRUE is the end of the body. A body that breaks
// off (connection lost, fewer bytes than announced) fails once the bytes received are handed out.
BOOL InternetReadFile(HINTERNET request, LPVOID buffer, DWORD to_read, LPDWORD read);
// A request keeps what it needs of its connection and session: closing those first leaves the
// request usable until it is closed itself.
BOOL InternetCloseHandle(HINTERNET h);

// ---- URL cracking -------------------------------------------------------------------------
#include "wininet_url.h"
