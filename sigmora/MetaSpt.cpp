// The terminal-server exports. The helper is loaded by its full path only, from the configured
// folder or from this library's own: a bare name would let the current folder or a search path
// supply a library that then runs inside the host.
#include "MetaSpt.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "comobj.h"
#include "windows.h"

#define SIGMORA_EXPORT extern "C" __attribute__((visibility("default")))

#if defined(__i386__)
#define ZORVEX_CALLEE_POPS __attribute__((stdcall))
#else
#define ZORVEX_CALLEE_POPS
#endif

namespace {

typedef int(ZORVEX_CALLEE_POPS* GetClientNameExProc)(char* buf);
typedef int (*IsMetaFrameProc)(void);

const char kZorvexFile[] = "Zorvex.DLL";
const int kNameSize = 512;

HMODULE LoadZorvex() {
  std::string folder;
  const char* configured = getenv(ZORVEX_DIR_SETTING);
  if (configured != nullptr && *configured != 0) {
    folder = configured;  // a relative folder is refused by LoadLibraryW
  } else {
    std::string self = plat::ModulePathOf(reinterpret_cast<const void*>(&LoadZorvex));
    size_t slash = self.rfind('/');
    if (slash == std::string::npos) return nullptr;
    folder = self.substr(0, slash);
  }
  // The folder is the file system's name (UTF-8): the wide call takes every character of it.
  return LoadLibraryW(plat::Utf8ToUtf16(folder + "/" + kZorvexFile).c_str());
}

void AssignAnsi(BSTR* name, const char* text, size_t len) {
  if (name == nullptr) return;
  SysFreeString(*name);
  *name = SysAllocStringByteLen(text, static_cast<UINT>(len));
}

}  // namespace

SIGMORA_EXPORT int32_t GetClientName(BSTR* name) {
  char buf[kNameSize + 1];
  memset(buf, 0, sizeof(buf));
  DWORD size = kNameSize;

  HMODULE lib = LoadZorvex();
  if (lib == nullptr) return -1;
  auto getName = reinterpret_cast<GetClientNameExProc>(GetProcAddress(lib, "?GetClientNameEx@@YGHPAD@Z"));
  if (getName == nullptr) {
    FreeLibrary(lib);
    return -2;
  }

  int32_t result;
  if ((getName(buf) & 0xFF) == 1) {
    result = 1;
  } else {
    memset(buf, 0, sizeof(buf));
    size = kNameSize;
    if (!GetComputerNameA(buf, &size)) {
      FreeLibrary(lib);
      return -3;
    }
    result = 0;
  }
  size_t len = strnlen(buf, sizeof(buf));
  AssignAnsi(name, buf, len);
  FreeLibrary(lib);
  return len == 0 ? -4 : result;
}

SIGMORA_EXPORT int32_t IsMetaFrame(void) {
  HMODULE lib = LoadZorvex();
  if (lib == nullptr) return 0;
  auto isMetaFrame = reinterpret_cast<IsMetaFrameProc>(GetProcAddress(lib, "?IsMetaFrame@@YAHXZ"));
  if (isMetaFrame == nullptr) {
    FreeLibrary(lib);
    return 0;
  }
  int32_t result = isMetaFrame();
  FreeLibrary(lib);
  return result;
}
