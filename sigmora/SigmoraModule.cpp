// The library as an in-process server: its module lock, the three class factories, the four
// standard exports and the registration of the classes and the type library.
#include <string>

#include "QrvWebSign.h"
#include "QrvWebSignCertificate.h"
#include "QrvWebSignError.h"

// Makes the four standard exports visible and unmangled, so the loader can find them by name.
#define SIGMORA_EXPORT extern "C" __attribute__((visibility("default")))

// This is a function-local static, so the module is built on first use, before the namespace-scope
// factories below that take it in their constructors.
plat::ComModule& SigmoraModule() {
  static plat::ComModule module;
  return module;
}

// Hands the message and source to the platform as error information with an S_OK code, converting
// both from the ANSI code page first.
void SetOleErrorInfo(const std::string& message, const char* source) {
  plat::FailWithErrorInfo(S_OK, AnsiToWide(source), AnsiToWide(message));
}

namespace {

plat::ClassFactory g_sign_factory(SigmoraModule(), CLSID_QrvWebSign, &TQrvWebSign::Create);
plat::ClassFactory g_cert_factory(SigmoraModule(), CLSID_QrvWebSignCertificate,
                                  &TQrvWebSignCertificate::Create);
plat::ClassFactory g_error_factory(SigmoraModule(), CLSID_QrvWebSignError,
                                   &TQrvWebSignError::Create);

struct ClassEntry {
  const CLSID* clsid;
  const char* coclass;
  const char* progid;
};
const ClassEntry kClasses[] = {
    {&CLSID_QrvWebSign, "QrvWebSign", "Sigmora.QrvWebSign"},
    {&CLSID_QrvWebSignCertificate, "QrvWebSignCertificate", "Sigmora.QrvWebSignCertificate"},
    {&CLSID_QrvWebSignError, "QrvWebSignError", "Sigmora.QrvWebSignError"},
};

// StringFromGUID2 writes the braced form, which is 38 characters plus the terminator, so a
// 40-character buffer is enough.
std::string GuidText(const GUID& g) {
  OLECHAR buf[40];
  StringFromGUID2(g, buf, 40);
  return plat::Utf16ToUtf8(buf);
}

// One class: its ProgID, and under CLSID its name, ProgID, in-process server with the
// apartment threading model, and its type library.
std::string ClassScript(const ClassEntry& c) {
  std::string clsid = GuidText(*c.clsid);
  // %MODULE% stays in the script as written; the registrar replaces it with the module path set in
  // RunRegistration.
  return std::string("HKCR\n{\n") +
         "  " + c.progid + " = s '" + c.coclass + "'\n  {\n    CLSID = s '" + clsid + "'\n  }\n" +
         "  NoRemove CLSID\n  {\n    ForceRemove " + clsid + " = s '" + c.coclass + "'\n    {\n" +
         "      ProgID = s '" + c.progid + "'\n" +
         "      InprocServer32 = s '%MODULE%'\n      {\n        val ThreadingModel = s 'Apartment'\n      }\n" +
         "      TypeLib = s '" + GuidText(LIBID_Sigmora) + "'\n    }\n  }\n}\n";
}

// Handles the classes in table order and stops at the first failure, returning that result without
// touching the type library. The type library is done last, per user whenever the platform asks
// for per-user registration.
HRESULT RunRegistration(bool do_register) {
  // The address of a function inside this library locates the library's own file, not the host
  // process's executable.
  std::string module = plat::ModulePathOf(reinterpret_cast<const void*>(&SigmoraModule));
  plat::Registrar registrar;
  registrar.AddReplacement("MODULE", module);
  registrar.SetPerUser(plat::PerUserRegistration());
  for (const ClassEntry& c : kClasses) {
    std::string script = ClassScript(c);
    HRESULT hr = do_register ? registrar.Register(script) : registrar.Unregister(script);
    if (FAILED(hr)) return hr;
  }
  return do_register ? plat::RegisterTypeLibDesc(SigmoraTypeLib(), module, plat::PerUserRegistration())
                     : plat::UnRegisterTypeLibDesc(SigmoraTypeLib(), plat::PerUserRegistration());
}

}  // namespace

SIGMORA_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  static plat::ClassFactory* const kFactories[] = {&g_sign_factory, &g_cert_factory,
                                                   &g_error_factory};
  // The count of 3 must match the number of factories in the array above.
  return plat::GetClassObjectFrom(kFactories, 3, clsid, riid, object);
}

SIGMORA_EXPORT HRESULT DllCanUnloadNow() { return SigmoraModule().CanUnloadNow(); }

SIGMORA_EXPORT HRESULT DllRegisterServer() { return RunRegistration(true); }

SIGMORA_EXPORT HRESULT DllUnregisterServer() { return RunRegistration(false); }
