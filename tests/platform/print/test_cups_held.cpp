// Held jobs never outlive the try that made them: a process killed before its release leaves its
// held job to the next process of the user, whose first call cancels it; a try whose answer was
// lost is found by its own mark, never by its title, so a later try of the same title prints.
#include <cups/cups.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <set>

#include "cupsrelay.h"
#include "printjob.h"
#include "printsupport.h"
#include "privatecups.h"
#include "scenario.h"
#include "testsupport.h"
#include "waituntil.h"
#include "windows.h"

extern char** environ;

namespace {

using printtest::LayerCall;

constexpr char kChildTitle[] = "VS_TEST_PRINT_CHILD_TITLE";

int Print(const std::string& title, const std::string& pdf) {
  return plat::PrintDocument("Plain", pdf.data(), pdf.size(), plat::PrintSettings(), title.c_str());
}

// The child process's part: one document, printed as a process of its own would print it; the
// process ends 0 when it was reported printed.
TEST(CupsHeldChild, DISABLED_PrintsOneDocument) {
  const char* title = std::getenv(kChildTitle);
  ASSERT_NE(title, nullptr);
  const std::string pdf = servicesim::MakePdf({});
  ASSERT_EQ(Print(title, pdf), plat::PRINT_OK) << plat::TakePrintError();
}

class CupsHeld : public printtest::RelayedCups {
 protected:
  // This test program run again as a process that prints one document titled `title`; its
  // process id.
  pid_t PrintInAChild(const std::string& title) {
    const std::string filter = "--gtest_filter=CupsHeldChild.DISABLED_PrintsOneDocument";
    std::vector<std::string> args = {"/proc/self/exe", filter, "--gtest_also_run_disabled_tests"};
    std::vector<std::string> env = {std::string(kChildTitle) + "=" + title};
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = root_.file(title + ".log");
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  static int WaitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }
};

// A process killed for real while its release is on its way (the release never reaches the
// server) leaves a held job; the next process's first print cancels it and prints its own
// document once.
TEST_F(CupsHeld, AProcessKilledBeforeTheReleaseLeavesNoHeldJobToTheNext) {
  std::atomic<bool> releasing{false};
  vstest::RelayRule rule;
  rule.match = vstest::RelayOp(IPP_OP_RELEASE_JOB);
  rule.stop_taking = true;
  rule.hook = [&] { releasing = true; };
  relay_->Add(rule);
  pid_t killed = PrintInAChild("killed");
  ASSERT_GT(killed, 0);
  ASSERT_TRUE(vstest::WaitUntil([&] { return releasing.load(); })) << vstest::ReadFile(root_.file("killed.log"));
  ASSERT_EQ(kill(killed, SIGKILL), 0);
  int status = WaitFor(killed);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  std::vector<std::string> unfinished;
  ASSERT_TRUE(cups_.Unfinished(&unfinished));
  ASSERT_EQ(unfinished.size(), 1u) << "the killed process left its held job";

  pid_t next = PrintInAChild("next");
  ASSERT_GT(next, 0);
  status = WaitFor(next);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << vstest::ReadFile(root_.file("next.log"));
  auto jobs = cups_.WaitJobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].title, "next");
  // Once "next" has finished printing, nothing is left: this process makes no call that would
  // settle the killed one's job itself.
  EXPECT_TRUE(vstest::WaitUntil([&] { return cups_.Unfinished(&unfinished) && unfinished.empty(); }))
      << (unfinished.empty() ? "" : unfinished[0]);
}

// A first try whose request went out whole and was never answered (the server never got it) is
// looked for later by its own mark. A retry of the same title is held, and while its release
// waits another thread prints, settling the first try's leftover on the way: it leaves the
// retry's job alone, and the retry prints once.
TEST_F(CupsHeld, ARetryOfALostTryPrintsOnceWhileAnotherThreadPrints) {
  vstest::FastClock fast(10);  // the first try waits out the 30 s bound in 3 s of real time
  const std::string pdf = servicesim::MakePdf({});
  vstest::RelayRule lost;
  lost.match = vstest::RelayOp(IPP_OP_PRINT_JOB);
  lost.stop_taking = true;
  relay_->Add(lost);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Print("same title", pdf), plat::PRINT_E_SPOOL);
  ::testing::internal::GetCapturedStderr();
  plat::TakePrintError();

  std::atomic<bool> held{false};
  vstest::RelayRule hold;
  hold.match = vstest::RelayOp(IPP_OP_RELEASE_JOB);
  hold.hold = true;
  hold.hook = [&] { held = true; };
  relay_->Add(hold);
  LayerCall retry([&] { return Print("same title", pdf); });
  ASSERT_TRUE(vstest::WaitUntil([&] { return held.load() || retry.done(); }));
  ASSERT_TRUE(held) << "the retry ended before its release: " << retry.result();
  EXPECT_EQ(Print("another", pdf), plat::PRINT_OK) << plat::TakePrintError();
  relay_->Let();
  retry.Finish(0);
  EXPECT_EQ(retry.result(), plat::PRINT_OK);
  auto jobs = cups_.WaitJobs(2);
  std::multiset<std::string> titles;
  for (const auto& job : jobs) titles.insert(job.title);
  EXPECT_EQ(titles, (std::multiset<std::string>{"another", "same title"}));
  std::string waiting;
  EXPECT_TRUE(printtest::NothingWaits(cups_, &waiting)) << waiting;
}

}  // namespace
