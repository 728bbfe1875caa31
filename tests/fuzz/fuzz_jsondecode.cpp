// Any byte string through the JSON decoder that reads every reply: records or nothing, never a
// read past the text. The pooled decoder has its own target (fuzz_jsondecodepooled): its pool
// of a megabyte per call would slow this one down to a few dozen runs a second.
#include <cstdint>
#include <string>

#include "jsoncheck.h"
#include "jsondecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The decoder takes a zero-terminated text; the copy ends exactly at the input's end, so a
  // read past it is a read past the allocation.
  std::string text(reinterpret_cast<const char*>(data), size);
  fuzzcheck::CheckDecoder(JSonDecode, text);
  return 0;
}
