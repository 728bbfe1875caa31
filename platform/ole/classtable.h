// The process's class table, which object creation asks before the registry.
#pragma once

#include "objbase.h"

namespace plat::ole {

// The class object registered for `clsid` in a context that `context` asks for, queried for
// `riid`: S_OK with *object set, or S_FALSE when no registration answers (the caller then asks
// the registry). A single-use registration leaves the table's view once it has answered.
HRESULT FindRegisteredClassObject(REFCLSID clsid, DWORD context, REFIID riid, void** object);

}  // namespace plat::ole
