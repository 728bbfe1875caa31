// The service control and the registry text read.
#include "znotaservice.h"

#include <cstring>

#include "sjistext.h"
#include "winsvc.h"

int ControlZNOTAService(DWORD control) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, SERVICES_ACTIVE_DATABASEA, SC_MANAGER_CONNECT);
  if (manager == nullptr) return 0;
  SC_HANDLE service = OpenServiceA(manager, "ZNOTAservice", SERVICE_STOP);
  if (service == nullptr) {
    CloseServiceHandle(manager);
    return 0;
  }
  SERVICE_STATUS status;
  ControlService(service, control, &status);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return 1;
}

int StopZNOTAService(void) { return ControlZNOTAService(SERVICE_CONTROL_STOP); }

int RegGetString(HKEY root, const char* subKey, const char* valueName, char* out) {
  if (out == nullptr) return -2;
  out[0] = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
  // One byte more than the value may hold, so that its text is always terminated here even
  // when the data (of any type) carries no terminator of its own.
  BYTE data[MAX_PATH + 1];
  DWORD size = MAX_PATH;
  DWORD type = 0;
  LSTATUS rc = RegQueryValueExA(key, valueName, nullptr, &type, data, &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || size > MAX_PATH) return -2;
  data[size] = 0;
  SjisCopyBounded(out, MAX_PATH, reinterpret_cast<const char*>(data));
  return 0;
}
