// Re-entrant critical sections over recursive pthread mutexes. Each thread keeps a list of the
// sections it holds (one entry per nested enter) so that a killed thread can leave them.
#include "critsec.h"

#include <algorithm>
#include <vector>

#include "windows.h"

namespace {

thread_local std::vector<LPCRITICAL_SECTION> t_held;

void Remember(LPCRITICAL_SECTION cs) { t_held.push_back(cs); }

void Forget(LPCRITICAL_SECTION cs) {
  // Sections are normally left in reverse order; search from the back for the newest entry.
  auto it = std::find(t_held.rbegin(), t_held.rend(), cs);
  if (it != t_held.rend()) t_held.erase(std::next(it).base());
}

}  // namespace

namespace plat::detail {

void LeaveHeldCriticalSections() {
  while (!t_held.empty()) {
    LPCRITICAL_SECTION cs = t_held.back();
    t_held.pop_back();
    pthread_mutex_unlock(&cs->mutex);
  }
}

}  // namespace plat::detail

void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&cs->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  cs->ready = 1;
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  if (!cs->ready) return;
  pthread_mutex_destroy(&cs->mutex);
  cs->ready = 0;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
  pthread_mutex_lock(&cs->mutex);
  Remember(cs);
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  Forget(cs);
  pthread_mutex_unlock(&cs->mutex);
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  if (pthread_mutex_trylock(&cs->mutex) != 0) return FALSE;
  Remember(cs);
  return TRUE;
}
