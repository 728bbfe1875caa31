#include "terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <optional>

#include "userhook.h"

namespace pagehost {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};

// The terminal's settings from before echo went off, for the signal handler to put back.
int g_fd = -1;
termios g_saved;

extern "C" void RestoreAndRaise(int sig) {
  if (g_fd >= 0) tcsetattr(g_fd, TCSAFLUSH, &g_saved);
  signal(sig, SIG_DFL);
  raise(sig);
}

// Echo off on `fd` for the guard's lifetime, when `fd` is a terminal.
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {
    termios t;
    if (tcgetattr(fd, &t) != 0) return;  // not a terminal: nothing is shown anyway
    g_saved = t;
    g_fd = fd;
    struct sigaction sa {};
    sa.sa_handler = RestoreAndRaise;
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &sa, &old_[i]);
    t.c_lflag &= ~tcflag_t(ECHO);
    t.c_lflag |= ECHONL;  // the Enter still ends the line on the screen
    active_ = true;
    tcsetattr(fd, TCSAFLUSH, &t);
  }
  ~EchoOff() {
    if (!active_) return;
    tcsetattr(fd_, TCSAFLUSH, &g_saved);
    g_fd = -1;
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &old_[i], nullptr);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int fd_;
  bool active_ = false;
  struct sigaction old_[std::size(kSignals)] {};
};

}  // namespace

bool ReadTerminalLine(std::FILE* in, std::string& line, bool echo, const char* prompt) {
  plat::WipeString(line);
  line.clear();
  line.reserve(4096);  // room enough that a typed secret is not left behind by a reallocation
  std::optional<EchoOff> quiet;
  if (!echo) quiet.emplace(fileno(in));
  if (prompt != nullptr) {
    std::fputs(prompt, stderr);
    std::fflush(stderr);
  }
  char buf[256];
  bool got = false;
  while (std::fgets(buf, sizeof buf, in)) {
    got = true;
    std::string part(buf);
    line += part;
    plat::WipeString(part);
    if (!line.empty() && line.back() == '\n') break;
  }
  // The buffer held the line's last part: wipe it, whatever it was.
  volatile char* p = buf;
  for (size_t i = 0; i < sizeof buf; ++i) p[i] = 0;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (std::feof(in)) std::clearerr(in);  // the person may answer the next question again
  return got;
}

}  // namespace pagehost
