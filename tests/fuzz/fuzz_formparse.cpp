// Any request body through the simulated service's form and param readers, both ways of
// reading double-byte characters: no crash, and a param object that parsed gives its keys back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formparse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string body(reinterpret_cast<const char*>(data), size);
  auto form = servicesim::ParseForm(body);
  for (const auto& [key, value] : form) {
    if (key.size() > body.size() || value.size() > body.size()) abort();
  }
  for (bool sjis : {false, true}) {
    servicesim::ParamObject p = servicesim::ParseParamObject(body, sjis);
    if (!p.ok) continue;
    if (p.quote != '\'' && p.quote != '"') abort();
    for (const auto& [key, value] : p.pairs) {
      if (!p.Has(key)) abort();
    }
  }
  return 0;
}
