// C run-time names of the Windows compiler that the system's code calls, over the C library.
#pragma once
