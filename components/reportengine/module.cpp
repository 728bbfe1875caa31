// The in-process server's entry points: the engine's class factory and its registration by
// class identifier.
#include "com_support.h"
#include "engine_object.h"
#include "registrar.h"
#include "reportengine.h"

namespace {

// Callers create the engine by its class identifier only: no ProgID is registered.
constexpr const char* kRegistryScript = R"(HKCR
{
  NoRemove CLSID
  {
    ForceRemove {7ECE7ED6-385E-421C-BD48-0809CB93824C} = s 'Report Engine Class'
    {
      InprocServer32 = s '%MODULE%'
      {
        val ThreadingModel = s 'Apartment'
      }
    }
  }
}
)";

// The engine's single class factory is built on first use and tied to the module's lock count.
plat::ClassFactory& EngineFactory() {
  static plat::ClassFactory factory(reportengine::Module(), CLSID_CoReports,
                                    &reportengine::EngineObject::CreateInstance);
  return factory;
}

// Registration and removal run the same script, so removal targets the keys that registration
// writes. %MODULE% is replaced by this library's path, and the scope comes from
// plat::PerUserRegistration().
HRESULT RunScript(bool do_register) {
  try {
    plat::Registrar registrar;
    registrar.SetPerUser(plat::PerUserRegistration());
    registrar.AddReplacement("MODULE",
                             plat::ModulePathOf(reinterpret_cast<const void*>(&RunScript)));
    return do_register ? registrar.Register(kRegistryScript)
                       : registrar.Unregister(kRegistryScript);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid,
                                                                            REFIID riid,
                                                                            void** object) {
  // The list holds the engine factory alone, hence the count of one.
  plat::ClassFactory* factories[] = {&EngineFactory()};
  return plat::GetClassObjectFrom(factories, 1, clsid, riid, object);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  // Unloading follows the module's lock count, which each live DispatchObject raises from
  // construction until its destruction.
  return reportengine::Module().CanUnloadNow();
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  return RunScript(true);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  return RunScript(false);
}
