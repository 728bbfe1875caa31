// Exports for host programs about terminal-server sessions, answered by the Zorvex helper
// library, which each call loads and unloads again.
#pragma once

#include <cstdint>

#include "oleauto.h"

// The caller's 8-bit string variable is a BSTR holding bytes (SysAllocStringByteLen), null or
// not; when the function assigns it, it frees the old string and leaves a new one, which the
// caller frees with SysFreeString. 1 client name, 0 computer name, -1 helper not loadable,
// -2 its function missing, -3 computer name unavailable, -4 name empty; the variable is left
// as it was for -1, -2 and -3.
extern "C" int32_t GetClientName(BSTR* name);
// The helper's answer, or 0 when the helper or its function is missing.
extern "C" int32_t IsMetaFrame(void);

// Where the helper is looked for: the folder of the environment setting VS_ZORVEX_DIR when it
// is set, else this library's own folder.
#define ZORVEX_DIR_SETTING "VS_ZORVEX_DIR"
