// The layer's service table: what the service control calls open and control. Handles are
// kernel handles of two kinds, the manager and one service with the rights it was opened with.
#include <strings.h>

#include <map>
#include <memory>
#include <mutex>

#include "handles.h"
#include "winsvc.h"

namespace plat::detail {
namespace {

// Each service starts as running; every control that ControlService accepts is appended to
// controls in call order, and ServiceControls hands back that log.
struct Service {
  DWORD state = SERVICE_RUNNING;
  std::vector<DWORD> controls;
};

// Names are ordered without regard to case, so "Spooler" and "spooler" are the same entry in the
// table and find each other.
struct NoCase {
  bool operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }
};

struct Table {
  std::mutex lock;
  std::map<std::string, Service, NoCase> services;
};

// The table is created on first use and never freed.
Table& table() {
  static Table* t = new Table;
  return *t;
}

class ManagerObject : public KernelObject {};

class ServiceObject : public KernelObject {
 public:
  ServiceObject(std::string name, DWORD access) : name(std::move(name)), access(access) {}
  std::string name;
  DWORD access;
};

// Maps a control code to the access right it needs; 0 means no such control. For example, 130
// needs SERVICE_USER_DEFINED_CONTROL, while 127 and 256 both give 0.
DWORD RightFor(DWORD control) {
  switch (control) {
    case SERVICE_CONTROL_STOP: return SERVICE_STOP;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE: return SERVICE_PAUSE_CONTINUE;
    case SERVICE_CONTROL_INTERROGATE: return SERVICE_INTERROGATE;
    default: return control >= 128 && control <= 255 ? SERVICE_USER_DEFINED_CONTROL : 0;
  }
}

}  // namespace
}  // namespace plat::detail

using namespace plat::detail;

SC_HANDLE OpenSCManagerA(LPCSTR machine, LPCSTR database, DWORD) {
  // Only the local machine and the active database are served; a null database counts as the
  // active one.
  if ((machine && *machine) || (database && strcasecmp(database, SERVICES_ACTIVE_DATABASEA) != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return static_cast<SC_HANDLE>(plat::NewHandle(std::make_shared<ManagerObject>()));
}

SC_HANDLE OpenServiceA(SC_HANDLE manager, LPCSTR name, DWORD access) {
  if (!plat::HandleAs<ManagerObject>(manager)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> g(table().lock);
    if (!table().services.count(name)) {
      SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
      return nullptr;
    }
  }
  // The handle keeps only the name, so the service can be unregistered while the handle is still
  // open.
  return static_cast<SC_HANDLE>(plat::NewHandle(std::make_shared<ServiceObject>(name, access)));
}

BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status) {
  auto obj = plat::HandleAs<ServiceObject>(service);
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // An unknown control is reported before any rights are checked, so it fails the same way
  // whatever the handle was opened with.
  DWORD right = RightFor(control);
  if (right == 0) {
    SetLastError(ERROR_INVALID_SERVICE_CONTROL);
    return FALSE;
  }
  if (!(obj->access & right)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(table().lock);
  // The name is looked up again because the service may have been unregistered after the handle
  // was opened.
  auto it = table().services.find(obj->name);
  if (it == table().services.end()) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return FALSE;
  }
  Service& s = it->second;
  // Interrogate and user-defined controls are logged too but leave the state unchanged.
  s.controls.push_back(control);
  if (control == SERVICE_CONTROL_STOP) s.state = SERVICE_STOPPED;
  else if (control == SERVICE_CONTROL_PAUSE) s.state = SERVICE_PAUSED;
  else if (control == SERVICE_CONTROL_CONTINUE) s.state = SERVICE_RUNNING;
  if (status) {
    *status = SERVICE_STATUS{};
    status->dwServiceType = 0x10;  // a service of its own process
    status->dwCurrentState = s.state;
  }
  return TRUE;
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
  // Only service-control handles are closed here; a thread or semaphore handle is refused and
  // stays open.
  if (!plat::HandleAs<ManagerObject>(handle) && !plat::HandleAs<ServiceObject>(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return CloseHandle(handle);
}

namespace plat {

void RegisterService(const std::string& name) {
  std::lock_guard<std::mutex> g(table().lock);
  // Registering an existing name resets it to running and clears its control log.
  table().services[name] = Service{};
}

void UnregisterService(const std::string& name) {
  std::lock_guard<std::mutex> g(table().lock);
  table().services.erase(name);
}

std::vector<DWORD> ServiceControls(const std::string& name) {
  std::lock_guard<std::mutex> g(table().lock);
  auto it = table().services.find(name);
  // An unknown name gives an empty log; otherwise a copy is made while the lock is held.
  return it == table().services.end() ? std::vector<DWORD>{} : it->second.controls;
}

}  // namespace plat
