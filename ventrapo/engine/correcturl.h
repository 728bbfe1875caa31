// The request path and server of a request: the default path, corrected by the path of the
// control's ComServer address and, for a job's own requests, by the job's print server.
#pragma once

// Room of the path and host buffers (the request descriptor's Param and ServerAddr).
#define CORRECTURL_BUF 1024

// `param` and `server` are buffers of CORRECTURL_BUF bytes, *https, *port and `server` the
// ComServer's on entry. prnSvrName null: no print server; "" or "null": the ComServer host. A
// print server that would move an HTTPS request to plain HTTP is refused (logged) and the request
// stays with the ComServer host and the ComServer path. Always 0.
int CorrectServerUrl(const char* comServerPath, char* param, const char* action, const char* prnSvrName,
                     int* https, int* port, char* server);
