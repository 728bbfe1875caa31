// Dispatch table of Ipelboprn: every member by name and dispatch id.
#include "pelboprn.h"

// DPROP expands to a getter entry followed by a setter entry, both with the same name and dispatch
// id.
#define DGET(name, id) plat::DispGet<Cpelboprn, &Cpelboprn::get_##name>(#name, id)
#define DPUT(name, id) plat::DispPut<Cpelboprn, &Cpelboprn::put_##name>(#name, id)
#define DPROP(name, id) DGET(name, id), DPUT(name, id)

// The stock properties use the standard DISPIDs, and the custom ones use 1 to 24. Each property
// has a get and a put entry with one id, except HWND, which is get only. Enabled's getter is
// declared with VT_BOOL.
static const plat::DispMember s_Members[] = {
    DPUT(DrawMode, DISPID_DRAWMODE),
    DGET(DrawMode, DISPID_DRAWMODE),
    DPUT(DrawStyle, DISPID_DRAWSTYLE),
    DGET(DrawStyle, DISPID_DRAWSTYLE),
    DPUT(Enabled, DISPID_ENABLED),
    plat::DispGet<Cpelboprn, &Cpelboprn::get_Enabled>("Enabled", DISPID_ENABLED, VT_BOOL),
    DGET(HWND, DISPID_HWND),
    DPUT(Text, DISPID_TEXT),
    DGET(Text, DISPID_TEXT),
    DPUT(Caption, DISPID_CAPTION),
    DGET(Caption, DISPID_CAPTION),
    DPROP(GamenMode, 1),
    DPROP(DebugLogValue, 2),
    DPROP(DebugStatusString, 3),
    DPROP(UserID, 4),
    DPROP(RequestVersion, 5),
    DPROP(ComServer, 6),
    DPROP(ComServer_HttpOrHttps, 7),
    DPROP(ComServer_Port, 8),
    DPROP(SocietyNCD, 9),
    DPROP(KaishaNCD, 10),
    DPROP(SoshikiKbn, 11),
    DPROP(JobID, 12),
    DPROP(ExecDone, 13),
    DPROP(Command, 14),
    DPROP(DLID, 15),
    DPROP(DebugLogMode, 16),
    DPROP(WorkFolder, 17),
    DPROP(Error_RetryCount, 18),
    DPROP(Error_RetryWaitTime, 19),
    DPROP(ConnectTimeOut, 20),
    DPROP(MultiplexExec, 21),
    DPROP(SessionID, 22),
    DPROP(PollingRetryCount, 23),
    DPROP(PollingRetryWaitTime, 24),
};

const plat::DispTable& Cpelboprn::DispatchTable() {
  // The table is built once, on the first call. Its count comes from the array size: 11 stock
  // entries plus 48 custom ones, 59 in all.
  static const plat::DispTable table = {s_Members, sizeof(s_Members) / sizeof(s_Members[0])};
  return table;
}
