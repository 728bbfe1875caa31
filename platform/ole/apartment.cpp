// Apartments are bookkeeping only here: there is no marshalling, so an apartment-threaded
// object is simply called on whatever thread holds it. The count per thread still matters:
// creation refuses an uninitialised thread, as on Windows, so a missing CoInitialize shows.
#include "apartment.h"
#include "objbase.h"

namespace {

struct Apartment {
  int count = 0;
  bool single_threaded = false;
};
thread_local Apartment t_apartment;

}  // namespace

namespace plat::ole {
bool ThreadInitialized() { return t_apartment.count > 0; }
}  // namespace plat::ole

HRESULT CoInitializeEx(LPVOID, DWORD coinit) {
  bool sta = (coinit & COINIT_APARTMENTTHREADED) != 0;
  Apartment& a = t_apartment;
  if (a.count == 0) {
    a.single_threaded = sta;
    a.count = 1;
    return S_OK;
  }
  if (a.single_threaded != sta) return RPC_E_CHANGED_MODE;
  ++a.count;
  return S_FALSE;
}

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize(void) {
  if (t_apartment.count > 0) --t_apartment.count;
}

HRESULT OleInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }
void OleUninitialize(void) { CoUninitialize(); }
