// The process's user: one hook, swapped under a lock, called outside it (a scripted answer may
// itself take time or ask again).
#include "userhook.h"

#include <mutex>

#include "winuser.h"

namespace plat {
namespace {
std::mutex g_hook_lock;
UserHook& hook() {
  static UserHook* h = new UserHook;
  return *h;
}
}  // namespace

UserHook SetUserHook(UserHook next) {
  std::lock_guard<std::mutex> g(g_hook_lock);
  UserHook prev = std::move(hook());
  hook() = std::move(next);
  return prev;
}

Answer DefaultAnswer(const Question& q) {
  Answer a;
  if (q.kind != AskKind::MessageBox) {
    a.result = IDCANCEL;
    return a;
  }
  switch (q.style & 0xFu) {
    case MB_OK: a.result = IDOK; break;
    case MB_YESNO: a.result = IDNO; break;
    case MB_ABORTRETRYIGNORE: a.result = IDABORT; break;
    default: a.result = IDCANCEL; break;  // OKCANCEL, YESNOCANCEL, RETRYCANCEL
  }
  return a;
}

Answer AskUser(const Question& q) {
  UserHook h;
  {
    std::lock_guard<std::mutex> g(g_hook_lock);
    h = hook();
  }
  return h ? h(q) : DefaultAnswer(q);
}

void WipeString(std::string& s) {
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

}  // namespace plat
