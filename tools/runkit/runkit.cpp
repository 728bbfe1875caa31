/*
 * Gives the engine's threads what they need outside a page. ListJobs copies the batch print job
 * list while holding its lock. ReportEngine loads the report engine library once and calls its
 * DllRegisterServer. AddPrinters adds each named printer to the embedded set, all with the same
 * tray list.
 */
#include "runkit.h"

#include <dlfcn.h>

#include "ole.h"

namespace vtprun {

const Trays kTwoTrays = {{256, "Upper Tray"}, {257, "Lower Tray"}};

std::vector<BatPrnJob> ListJobs() {
  std::vector<BatPrnJob> jobs;
  EnterCriticalSection(&g_BatPrnListLock);
  for (DataListNode* rec = g_BatPrnList; rec != nullptr; rec = rec->next)
    if (rec->data != nullptr) jobs.push_back(*static_cast<const BatPrnJob*>(rec->data));
  LeaveCriticalSection(&g_BatPrnListLock);
  return jobs;
}

ReportEngine::~ReportEngine() {
  if (lib_ != nullptr) dlclose(lib_);
}

bool ReportEngine::Register(std::string* why) {
  // A second Register reuses the library already loaded. RTLD_LOCAL keeps its symbols out of the
  // lookups of libraries loaded later.
  if (lib_ == nullptr) lib_ = dlopen(VS_REPORTENGINE_LIB, RTLD_NOW | RTLD_LOCAL);
  if (lib_ == nullptr) {
    *why = dlerror();
    return false;
  }
  auto reg = reinterpret_cast<LPFNREGISTERSERVER>(dlsym(lib_, "DllRegisterServer"));
  if (reg == nullptr || reg() != S_OK) {
    *why = "the report engine could not be registered";
    return false;
  }
  return true;
}

bool AddPrinters(const std::vector<std::string>& names, const Trays& trays, std::string* why) {
  for (const std::string& name : names) {
    plat::EmbeddedPrinter printer;
    printer.name = name;
    printer.bins = trays;
    // Printers added before a failing one stay in the set.
    if (!plat::AddEmbeddedPrinter(printer, why)) return false;
  }
  return true;
}

}  // namespace vtprun
