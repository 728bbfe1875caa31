// What a run of the engine's threads needs around it outside a page, for the tests and the
// batch run bench: the report engine registered as a PC has it, printers of the embedded set,
// and the job list read back.
//
//   vtprun::ReportEngine engine;
//   std::string why;
//   if (!engine.Register(&why) || !vtprun::AddPrinters({"Office A4"}, vtprun::kTwoTrays, &why))
//     return Fail(why);
//   ... run the stages ...
//   for (const BatPrnJob& job : vtprun::ListJobs()) ...
#pragma once

#include <string>
#include <vector>

#include "batprnlist.h"
#include "printjob.h"

namespace vtprun {

// The jobs as the list holds them now, in list order: copies taken under the list lock (a
// stage thread may be writing one back).
std::vector<BatPrnJob> ListJobs();

// The report engine library, loaded and registered in the current root folder (VS_PLAT_ROOT)
// the way its installer registers it; unloaded when the object goes.
class ReportEngine {
 public:
  ReportEngine() = default;
  ~ReportEngine();
  ReportEngine(const ReportEngine&) = delete;
  ReportEngine& operator=(const ReportEngine&) = delete;

  // False, with the reason in `why`, when it cannot be loaded or registered.
  bool Register(std::string* why);

 private:
  void* lib_ = nullptr;
};

using Trays = std::vector<plat::EmbeddedBin>;
extern const Trays kTwoTrays;  // 256 "Upper Tray", 257 "Lower Tray"

// Adds each printer to the embedded set with these trays; false, with the reason in `why`, at
// the first that cannot be added.
bool AddPrinters(const std::vector<std::string>& names, const Trays& trays, std::string* why);

}  // namespace vtprun
