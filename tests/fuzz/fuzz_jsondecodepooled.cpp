// Any byte string through the pooled JSON decoder: records or nothing, never a read past the
// text. Each call takes and frees its pool, so this target runs far fewer inputs a second than
// fuzz_jsondecode.
#include <cstdint>
#include <string>

#include "jsoncheck.h"
#include "jsondecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  fuzzcheck::CheckDecoder(JSonDecodePooled, text);
  return 0;
}
