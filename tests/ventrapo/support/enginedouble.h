// A recording stand-in for the report engine: an IDispatch that answers the engine's dispatch
// ids (and nothing else), keeps the values put on each printer, records every call, and fails
// a member on request. Registered in the process's class table under the engine's class id,
// so that the print stage creates it as it would create the real one.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ole.h"

namespace vstest {

struct DoublePrinter {
  std::string name;  // UTF-8
  int32_t duplex = 1;
  int32_t orientation = 1;
  int16_t source = 7;
};

// What was in force when PrintOut was called.
struct PrintOutCall {
  std::string printer;  // UTF-8
  std::string name;
  int32_t kind = 0;
  int32_t printMode = 0;
  std::vector<DoublePrinter> printers;
};

struct EngineState {
  // Set up by the test.
  std::vector<DoublePrinter> printers;
  int32_t openResult = 0;
  int32_t pages = 3;
  int32_t printOutResult = 0;
  int32_t printMode = 5;
  // "get Document", "put Duplex", "call PrintOut" ...: the member's next call fails (E_FAIL),
  // or, for an object, answers a null object.
  std::set<std::string> failOnce;
  std::set<std::string> nullOnce;
  // Called inside PrintOut (the test may raise a stop request there).
  void (*onPrintOut)() = nullptr;

  // Recorded.
  std::vector<std::string> calls;  // "get Count", "put DefaultSource[1]=2", "call CloseDocument" ...
  std::vector<std::string> opened;  // the Base64 texts given to OpenBase64Document
  std::vector<PrintOutCall> printOuts;
  int liveObjects = 0;  // engine objects not yet released (the factory not counted)
  int created = 0;      // engine instances made

  int Count(const std::string& call) const;
};

// Registers a factory of engines over `state` for the object's lifetime (the calling thread
// must have called CoInitialize).
class EngineDouble {
 public:
  explicit EngineDouble(EngineState* state);
  ~EngineDouble();
  EngineDouble(const EngineDouble&) = delete;
  EngineDouble& operator=(const EngineDouble&) = delete;

 private:
  struct Factory;
  Factory* factory_;
  DWORD cookie_ = 0;
};


}  // namespace vstest
