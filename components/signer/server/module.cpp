// The in-process server's entry points: the signer's class factory and its registration by
// class identifier.
#include <string>

#include "com_support.h"
#include "signer_interfaces.h"
#include "signer_object.h"

namespace {

// The class is registered by its identifier only; callers create it by that identifier.
constexpr const char* kRegistryScript = R"(HKCR
{
  NoRemove CLSID
  {
    ForceRemove {AA8655A7-73CC-4567-8263-4BFAAACC0A24} = s 'Signer Class'
    {
      InprocServer32 = s '%MODULE%'
      {
        val ThreadingModel = s 'Apartment'
      }
    }
  }
}
)";

// Built on first request; it makes SignerObjects through SignerObject::CreateInstance for
// CLSID_CLSigner.
plat::ClassFactory& SignerFactory() {
  static plat::ClassFactory factory(signer_com::Module(), CLSID_CLSigner,
                                    &signer_com::SignerObject::CreateInstance);
  return factory;
}

// Registration and unregistration run the same script, so removal touches exactly the keys that
// registration wrote.
HRESULT RunScript(bool do_register) {
  plat::Registrar registrar;
  registrar.SetPerUser(plat::PerUserRegistration());
  // %MODULE% becomes the path of the library holding RunScript, which is the path InprocServer32
  // records.
  registrar.AddReplacement("MODULE", plat::ModulePathOf(reinterpret_cast<const void*>(&RunScript)));
  return do_register ? registrar.Register(kRegistryScript) : registrar.Unregister(kRegistryScript);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid,
                                                                            REFIID riid,
                                                                            void** object) {
  // The count passed below must equal the number of factories in this array.
  plat::ClassFactory* factories[] = {&SignerFactory()};
  return plat::GetClassObjectFrom(factories, 1, clsid, riid, object);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  // The answer depends on the module's lock count, which each SignerObject raises when built and
  // lowers when destroyed.
  return signer_com::Module().CanUnloadNow();
}

// Writes the class key under HKCR; RunScript(false) removes it again.
extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  return RunScript(true);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  return RunScript(false);
}
