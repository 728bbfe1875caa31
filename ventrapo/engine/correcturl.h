// The request path and server of a request: the default path, corrected by the path of the
// control's ComServer address and, for a job's own requests, by the job's print server.
#pragma once

// Room of the path and host buffers (the request descriptor's Param and ServerAddr).
#define CORRECTURL_BUF 1024

// `param` and `server` are buffers of CORRECTURL_BUF bytes. prnSvrName null: no print server.
// Always 0.
int CorrectServerUrl(const char* comServerPath, char* param, const char* action, const char* prnSvrName,
                     int* https, int* port, char* server);
