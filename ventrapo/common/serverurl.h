// Splitting a server URL into scheme flag, port and the rest run together as the host.
#pragma once

// Size of the `host` buffer that ParseServerUrl fills (appended to, never past it).
#define SERVER_URL_HOST_SIZE 256

int ParseServerUrl(const char* url, char* host, int* port, int* https);
