// The load steps of the library's small units, once, in the thread that loads the library, in
// their fixed order: style, calendar, constants (only the second constants unit has a step).
#include "CalendarMetrics.h"
#include "ConstTexts.h"
#include "StyleColors.h"

namespace {

__attribute__((constructor)) void RunLoadSteps() {
  StyleUnit_Load();
  CalendarUnit_Load();
  ConstUnitB_Load();
}

}  // namespace
