// The threads this test program starts, counted exactly: the program's own pthread_create comes
// before the system's for every library it loads (the program exports it), counts, and passes the
// call on to the next definition (the system's, or a sanitizer's that wraps it).
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>

#include "printsupport.h"

namespace {
std::atomic<int> g_started{0};
}

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) noexcept {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Create next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  int rc = next(thread, attr, start, arg);
  if (rc == 0) g_started++;
  return rc;
}

namespace printtest {
int ThreadsStarted() { return g_started.load(); }
}  // namespace printtest
