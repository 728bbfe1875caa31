// A seam in the program's own httpWrite2, which comes before libcups's for the platform library
// (the program exports it): a test holds the thread whose write hands the server a request's last
// bytes, right after they went, and makes its event there: a kill, which lets the thread go on.
#include <cups/http.h>
#include <dlfcn.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include "platform.h"
#include "printsupport.h"

namespace {

struct Seam {
  std::mutex lock;
  std::condition_variable changed;
  std::string tail;  // armed while not empty
  bool held = false;
  bool released = false;
};

Seam& TheSeam() {
  static Seam seam;
  return seam;
}

// Whether this write ended a request whose body ends with the armed tail; the seam is spent then.
bool Ends(Seam& s, const char* buffer, size_t length, http_t* http) {
  if (s.tail.empty() || s.held || httpGetRemaining(http) != 0 || length < s.tail.size()) return false;
  return std::memcmp(buffer + length - s.tail.size(), s.tail.data(), s.tail.size()) == 0;
}

}  // namespace

extern "C" ssize_t httpWrite2(http_t* http, const char* buffer, size_t length) {
  using Write = ssize_t (*)(http_t*, const char*, size_t);
  static const Write next = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "httpWrite2"));
  ssize_t n = next(http, buffer, length);
  Seam& s = TheSeam();
  std::unique_lock<std::mutex> guard(s.lock);
  if (n > 0 && Ends(s, buffer, length, http)) {
    s.held = true;
    s.changed.notify_all();
    // A kill lets it go too: the thread goes on to see it, as it would have right after the write.
    while (!s.changed.wait_for(guard, std::chrono::milliseconds(2),
                               [&] { return s.released || plat::CurrentThreadKilled(); })) {
    }
  }
  return n;
}

namespace printtest {

LastBytesHold::LastBytesHold(const std::string& body) {
  Seam& s = TheSeam();
  std::lock_guard<std::mutex> guard(s.lock);
  s.tail = body.substr(body.size() > 64 ? body.size() - 64 : 0);
  s.held = false;
  s.released = false;
}

LastBytesHold::~LastBytesHold() {
  Seam& s = TheSeam();
  std::lock_guard<std::mutex> guard(s.lock);
  s.tail.clear();
  s.released = true;
  s.changed.notify_all();
}

bool LastBytesHold::WaitHeld() {
  Seam& s = TheSeam();
  std::unique_lock<std::mutex> guard(s.lock);
  return s.changed.wait_for(guard, std::chrono::minutes(2), [&] { return s.held; });
}

}  // namespace printtest
