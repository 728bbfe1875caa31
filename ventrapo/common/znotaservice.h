// Control of the "ZNOTAservice" service, and one text value of the registry.
#pragma once

#include "windows.h"

// 1 when the service could be opened (with the stop right) and the control was sent, else 0;
// the service's answer to the control is not looked at.
int StopZNOTAService(void);
int ControlZNOTAService(DWORD control);

// The value's data as a zero-terminated text in `out` (at least 260 bytes): at most 259 bytes,
// cut before a character that would not fit. 0; -1 the key cannot be opened; -2 the value
// cannot be read (missing, or larger than 260 bytes). `out` is empty on failure.
int RegGetString(HKEY root, const char* subKey, const char* valueName, char* out);
