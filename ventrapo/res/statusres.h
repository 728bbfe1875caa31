// The status panel's resources: dialog 104, its pictures and the busy animation, registered
// under the library's own module handle the first time the panel is made.
#pragma once

#include "winwindow.h"

#define IDD_STATUSPANEL 104
#define IDB_BACKGROUND 202
#define IDB_CLOSEBUTTON 204
#define IDB_BUTTON_FIRST 205  // image sets 1-7: bitmaps 205-211
#define IDB_BAND 212
#define IDB_BARFILL 214
#define IDB_BARTRACK 215
#define IDR_BUSYCLIP 219

const plat::DialogTemplate* StatusDialogTemplate();
// The library's module handle, under which its resources are found.
HINSTANCE StatusResourceInstance();
// Registers dialog 104, the bitmaps and the clip (once); returns the module handle.
HINSTANCE RegisterStatusResources();
