// Splitting the server address text into scheme flag, host, port and path.
#pragma once

int CrackServerUrl(const char* url, char* host, int* port, int* https, char* path);
