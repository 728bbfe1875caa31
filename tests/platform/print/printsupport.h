// Helpers the print facility's tests share: Shift-JIS texts, the printer list as
// EnumPrintersA gives it, calls on threads the layer starts, the threads the program starts.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <optional>

#include "cupsrelay.h"
#include "privatecups.h"
#include "testsupport.h"
#include "winspool.h"

namespace printtest {

using vstest::Sjis;  // UTF-8 -> the ANSI code page (932), as the system's code holds names


struct Listed {
  std::string name;  // ANSI
  std::string server;
  std::string port;
  DWORD attributes = 0;
};

// EnumPrintersA(flags, NULL, level, ...) by the two-call protocol, checking the first call's
// answer and that every text lies inside the buffer. Fails the test on the way when it does not.
std::vector<Listed> Enumerate(DWORD flags, DWORD level);

// DC_BINS and DC_BINNAMES of a printer, after checking that the counts agree.
struct BinList {
  std::vector<WORD> numbers;
  std::vector<std::string> fields;  // each CCHBINNAME bytes, as filled
};
BinList Bins(const std::string& ansi_printer);

// A call of the print facility on a thread the layer starts, as the control's threads are: it
// can be killed, and its I/O cancelled, while it runs. The thread's handle is used only then (a
// thread may close its own handle as it ends); its end is waited for on the call's own state.
class LayerCall {
 public:
  explicit LayerCall(std::function<int()> call);
  ~LayerCall();  // waits until the thread has left the call
  LayerCall(const LayerCall&) = delete;
  LayerCall& operator=(const LayerCall&) = delete;
  HANDLE handle() const { return handle_; }
  bool done() const { return state_->done; }  // the call returned
  int result() const { return state_->result; }
  // Waits until the thread has left the call (returned, or unwound by a kill); its layer
  // milliseconds since `start`.
  DWORD Finish(DWORD start);

 private:
  struct State {
    std::function<int()> call;
    std::atomic<int> result{0};
    std::atomic<bool> done{false};
    std::mutex lock;
    std::condition_variable changed;
    bool left = false;  // guarded by lock
  };
  std::shared_ptr<State> state_;
  HANDLE handle_ = nullptr;
};

// Holds the first thread whose write hands the server the last bytes of a request whose body
// ends as `body` does, right after they went (writeseam.cpp), until a kill of that thread or the
// end of the hold. One hold at a time.
class LastBytesHold {
 public:
  explicit LastBytesHold(const std::string& body);
  ~LastBytesHold();
  LastBytesHold(const LastBytesHold&) = delete;
  LastBytesHold& operator=(const LastBytesHold&) = delete;
  bool WaitHeld();  // false when no thread came within two minutes
};

// Threads this program has started so far, whichever library started them (threadstarts.cpp).
int ThreadsStarted();

// The printer list asked for, as any call of the facility asks it: 0 when it could be read.
int ListPrinters();

// Waits until a call of the facility finds a server that was resumed answering again. A server
// the facility named as not answering is asked on a short bound, which a resumed server that is
// still catching up on a busy machine may miss: a test that means the calls after that waits for
// this first. False when it never answers.
bool AnswersAgain();

// Waits until the calls that find the server answering have settled what was left there: no
// job of ours waits on it (held, pending or printing). False when that does not come, with the
// first job still waiting in *waiting.
bool NothingWaits(const vstest::PrivateCups& cups, std::string* waiting);

// A private cupsd with the queue "Plain" that listens on its socket and over TCP on 127.0.0.1
// (tcp() names it so), in a root folder of the test's own.
class CupsWithTcp : public ::testing::Test {
 protected:
  void SetUp() override;
  std::string tcp() const { return "127.0.0.1:" + std::to_string(port_); }

  vstest::PrivateCups cups_;
  int port_ = 0;
  vstest::TempDir root_;
  vstest::ScopedEnv root_env_{"VS_PLAT_ROOT", root_.path()};
  vstest::ScopedEnv choice_{"VS_PLAT_PRINT", ""};
};

// A private cupsd with the queue "Plain" behind a relay, the facility pointed at the relay, in a
// root folder of the test's own. A server the test stopped is resumed at the end.
class RelayedCups : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  vstest::PrivateCups cups_;
  std::optional<vstest::CupsRelay> relay_;
  vstest::TempDir root_;
  vstest::ScopedEnv root_env_{"VS_PLAT_ROOT", root_.path()};
  vstest::ScopedEnv choice_{"VS_PLAT_PRINT", ""};
  std::optional<vstest::ScopedEnv> server_;
};

}  // namespace printtest
