// The job list as it is now, for assertions: copies of its jobs in list order, taken under the
// list lock (a stage thread may be writing one back).
#pragma once

#include <vector>

#include "batprnlist.h"

namespace vstest {

inline std::vector<BatPrnJob> ListJobs() {
  std::vector<BatPrnJob> jobs;
  EnterCriticalSection(&g_BatPrnListLock);
  for (DataListNode* rec = g_BatPrnList; rec != nullptr; rec = rec->next)
    if (rec->data != nullptr) jobs.push_back(*static_cast<const BatPrnJob*>(rec->data));
  LeaveCriticalSection(&g_BatPrnListLock);
  return jobs;
}

}  // namespace vstest
