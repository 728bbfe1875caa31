// plat::PrintDocument: the caller's arguments checked, the printer and bin looked up, the job
// handed to the back end in use.
#include <cstring>
#include <string>

#include "platform.h"
#include "printers.h"
#include "printjob.h"
#include "winspool.h"

namespace plat {

namespace {

thread_local std::string t_print_error;  // ANSI

// A PDF may have a few bytes before its header; its readers look within the first kilobyte.
bool LooksLikePdf(const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  size_t limit = size < 1024 ? size : 1024;
  for (size_t i = 0; i + 5 <= limit; ++i)
    if (std::memcmp(p + i, "%PDF-", 5) == 0) return true;
  return false;
}

}  // namespace

namespace print {
void SetPrintError(const std::string& utf8) { t_print_error = Utf8ToAnsi(utf8); }
void ForgetPrintError() { t_print_error.clear(); }
}  // namespace print

std::string TakePrintError() {
  std::string reason;
  reason.swap(t_print_error);
  return reason;
}

int PrintDocument(const char* printer, const void* pdf, size_t size, const PrintSettings& settings,
                  const char* title) {
  print::ForgetPrintError();
  // The whole print is one synchronous operation: CancelSynchronousIo fails it, whichever of its
  // calls waits.
  SynchronousIo io;
  if (!pdf || size == 0 || !LooksLikePdf(pdf, size)) return PRINT_E_ARG;
  if (settings.duplex < DMDUP_SIMPLEX || settings.duplex > DMDUP_HORIZONTAL) return PRINT_E_ARG;
  if (settings.orientation != DMORIENT_PORTRAIT && settings.orientation != DMORIENT_LANDSCAPE)
    return PRINT_E_ARG;

  print::Backend& backend = print::CurrentBackend();
  print::Printer target;
  switch (print::FindPrinter(backend, printer, &target)) {
    case print::Lookup::kFound: break;
    case print::Lookup::kNoPrinter: return PRINT_E_NOPRINTER;
    case print::Lookup::kFailed:
    case print::Lookup::kNoServer: return PRINT_E_SPOOL;
  }
  std::vector<print::Bin> bins;
  const print::Bin* bin = nullptr;
  if (settings.bin != 0) {
    switch (backend.Bins(target, &bins)) {
      case print::Lookup::kFound: break;
      case print::Lookup::kNoPrinter: return PRINT_E_NOPRINTER;
      case print::Lookup::kFailed:
      case print::Lookup::kNoServer: return PRINT_E_SPOOL;
    }
    for (const print::Bin& b : bins)
      if (b.number == static_cast<WORD>(settings.bin)) bin = &b;
    if (!bin || settings.bin < 0) return PRINT_E_BADBIN;
  }

  print::Job job;
  job.pdf = pdf;
  job.size = size;
  job.duplex = settings.duplex;
  job.orientation = settings.orientation;
  job.pages = settings.pages;
  job.title = print::AnsiToUtf8(title);
  return backend.Print(target, bin, job);
}

}  // namespace plat
