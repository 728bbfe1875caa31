// What one engine instance keeps for its life, shared with the printer objects it hands out
// (an item fetched earlier stays usable after the engine itself is released).
#pragma once

#include <memory>
#include <vector>

#include "pdfdocument.h"
#include "printerlist.h"

namespace reportengine {

struct EngineState {
  LONG print_mode = 0;
  bool has_document = false;
  PdfDocument document;

  bool printers_loaded = false;
  std::vector<EnginePrinter> printers;

  // The printer list, read from the print facility the first time it is needed. A failure is
  // not remembered: the next call asks again.
  HRESULT EnsurePrinters() {
    if (printers_loaded) return S_OK;
    HRESULT hr = LoadPrinters(printers);
    printers_loaded = SUCCEEDED(hr);
    return hr;
  }
};

using EngineStateRef = std::shared_ptr<EngineState>;

}  // namespace reportengine
