// The platform layer's counterpart of the Windows umbrella header.
#pragma once

#include "wintypes.h"
#include "winbase.h"
#include "winreg.h"
#include "crtcompat.h"
