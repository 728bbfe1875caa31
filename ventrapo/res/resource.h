// Resource identifiers of the control library.
#pragma once

#define IDS_PROJNAME 100
#define IDR_VENTRAPO 101
#define IDB_PELBOPRN 102
#define IDR_PELBOPRN 103
#define IDD_PELBOPRN 104
