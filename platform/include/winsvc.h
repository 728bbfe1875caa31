// The service control manager of the kernel facility. No system service is ever reached: the
// services are a table of the layer's own, filled by a test or a host (plat::RegisterService),
// which records every control it accepts.
#pragma once

#include <string>
#include <vector>

#include "winbase.h"
#include "wintypes.h"

#define ERROR_SERVICE_DOES_NOT_EXIST 1060L
#define ERROR_INVALID_SERVICE_CONTROL 1052L

typedef struct SC_HANDLE__* SC_HANDLE;

#define SERVICES_ACTIVE_DATABASEA "ServicesActive"

#define SC_MANAGER_CONNECT 0x0001u
#define SERVICE_QUERY_STATUS 0x0004u
#define SERVICE_STOP 0x0020u
#define SERVICE_PAUSE_CONTINUE 0x0040u
#define SERVICE_INTERROGATE 0x0080u
#define SERVICE_USER_DEFINED_CONTROL 0x0100u

#define SERVICE_CONTROL_STOP 0x1u
#define SERVICE_CONTROL_PAUSE 0x2u
#define SERVICE_CONTROL_CONTINUE 0x3u
#define SERVICE_CONTROL_INTERROGATE 0x4u

#define SERVICE_STOPPED 0x1u
#define SERVICE_RUNNING 0x4u
#define SERVICE_PAUSED 0x7u

typedef struct _SERVICE_STATUS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;
} SERVICE_STATUS, *LPSERVICE_STATUS;

// Only this machine (`machine` null) and the active database (null or "ServicesActive").
SC_HANDLE OpenSCManagerA(LPCSTR machine, LPCSTR database, DWORD access);
// Names compare without regard to (ASCII) case. ERROR_SERVICE_DOES_NOT_EXIST when not in the table.
SC_HANDLE OpenServiceA(SC_HANDLE manager, LPCSTR name, DWORD access);
// A control needs its right on the service handle (stop: SERVICE_STOP; pause and continue:
// SERVICE_PAUSE_CONTINUE; interrogate: SERVICE_INTERROGATE; 128-255: SERVICE_USER_DEFINED_CONTROL),
// else ERROR_ACCESS_DENIED and the service receives nothing.
BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status);
BOOL CloseServiceHandle(SC_HANDLE handle);

namespace plat {

// Adds (or resets) a running service of the table.
void RegisterService(const std::string& name);
void UnregisterService(const std::string& name);
// The controls the service accepted so far, in order (empty for an unknown service).
std::vector<DWORD> ServiceControls(const std::string& name);

}  // namespace plat
