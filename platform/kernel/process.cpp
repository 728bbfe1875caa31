// Child processes: posix_spawn of the file itself, one reaper thread per child, and handles that
// read the child's end through the layer's clock.
//
// Each child gets a thread blocked in waitpid for it alone, so it is reaped as soon as it ends
// even when nobody holds or waits on its handle any more, and no SIGCHLD handler of the host is
// needed or disturbed.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "clock.h"
#include "handles.h"
#include "platform.h"
#include "winprocess.h"

extern char** environ;

namespace plat::detail {
namespace {

struct ChildState {
  std::mutex lock;
  std::condition_variable ended_cv;
  bool ended = false;  // guarded by lock
  DWORD exit_code = STILL_ACTIVE;
};

class ProcessObject : public KernelObject {
 public:
  ProcessObject(pid_t pid, std::shared_ptr<ChildState> child) : pid_(pid), child_(std::move(child)) {}
  pid_t pid() const { return pid_; }
  // Null for a process that is not a child of this one.
  ChildState* child() const { return child_.get(); }

  DWORD Wait(DWORD milliseconds) override {
    if (!child_) return KernelObject::Wait(milliseconds);
    Deadline deadline(milliseconds);
    std::unique_lock<std::mutex> g(child_->lock);
    for (;;) {
      if (child_->ended) return WAIT_OBJECT_0;
      if (deadline.Expired()) return WAIT_TIMEOUT;
      child_->ended_cv.wait_for(g, deadline.NextSlice());
      if (CurrentThreadKilled()) {
        g.unlock();
        CheckKilled();
        return WAIT_TIMEOUT;
      }
    }
  }

 private:
  pid_t pid_;
  std::shared_ptr<ChildState> child_;
};

void Reap(pid_t pid, std::shared_ptr<ChildState> child) {
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  DWORD code = 1;
  if (r == pid) {
    if (WIFEXITED(status)) code = DWORD(WEXITSTATUS(status));
    else if (WIFSIGNALED(status)) code = DWORD(128 + WTERMSIG(status));
  }
  {
    std::lock_guard<std::mutex> g(child->lock);
    child->ended = true;
    child->exit_code = code;
  }
  child->ended_cv.notify_all();
}

// Blanks and tabs separate words; double quotes group them and are dropped. Nothing else is
// special: this is an argument vector, not a command for an interpreter.
std::vector<std::string> SplitCommandLine(const char* line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false, quoted = false;
  for (const char* p = line; *p; ++p) {
    if (*p == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (!quoted && (*p == ' ' || *p == '\t')) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += *p;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

DWORD SpawnError(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case ENOMEM:
    case EAGAIN: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_INVALID_PARAMETER;
  }
}

}  // namespace
}  // namespace plat::detail

using plat::detail::ProcessObject;

BOOL CreateProcessA(LPCSTR application, LPSTR command_line, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL inherit_handles, DWORD flags, LPVOID environment,
                    LPCSTR current_directory, LPSTARTUPINFOA, LPPROCESS_INFORMATION info) {
  using namespace plat::detail;
  if (!application || !*application || !info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The file, the folder and the arguments are code-page text; the program gets them as
  // every program here takes its own, in UTF-8.
  std::optional<std::string> program = plat::AnsiToFsName(application);
  std::optional<std::string> arguments = plat::AnsiToFsName(command_line ? command_line : "");
  std::optional<std::string> folder = plat::AnsiToFsName(current_directory ? current_directory : "");
  if (!program || !arguments || !folder) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  struct stat st;
  if (stat(program->c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
    SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  std::vector<std::string> words;
  if (command_line) words = SplitCommandLine(arguments->c_str());
  if (words.empty()) words.push_back(*program);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  // An environment block is a run of "NAME=value" texts ended by an empty one.
  std::vector<char*> envp;
  if (environment) {
    for (char* e = static_cast<char*>(environment); *e; e += strlen(e) + 1) envp.push_back(e);
    envp.push_back(nullptr);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!inherit_handles) posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (current_directory) posix_spawn_file_actions_addchdir_np(&actions, folder->c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  short attr_flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (flags & CREATE_NEW_PROCESS_GROUP) {
    attr_flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawnattr_setflags(&attr, attr_flags);
  sigset_t none, defaults;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  posix_spawnattr_setsigdefault(&attr, &defaults);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, program->c_str(), &actions, &attr, argv.data(),
                       environment ? envp.data() : environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    SetLastError(SpawnError(rc));
    return FALSE;
  }
  auto child = std::make_shared<ChildState>();
  std::thread(Reap, pid, child).detach();
  auto obj = std::make_shared<ProcessObject>(pid, child);
  info->hProcess = plat::NewHandle(obj);
  info->hThread = plat::NewHandle(obj);
  info->dwProcessId = DWORD(pid);
  info->dwThreadId = DWORD(pid);
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exit_code) {
  auto obj = plat::HandleAs<ProcessObject>(process);
  if (!obj || !exit_code) {
    SetLastError(obj ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  plat::detail::ChildState* child = obj->child();
  if (!child) {
    // Not a child: only "still running or not" can be told.
    *exit_code = kill(obj->pid(), 0) == 0 || errno == EPERM ? STILL_ACTIVE : 0;
    return TRUE;
  }
  std::lock_guard<std::mutex> g(child->lock);
  *exit_code = child->exit_code;
  return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT) {
  auto obj = plat::HandleAs<ProcessObject>(process);
  if (!obj || !obj->child()) {
    SetLastError(obj ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> g(obj->child()->lock);
    if (obj->child()->ended) return TRUE;  // reaped already: the id may be someone else's
    kill(obj->pid(), SIGKILL);
  }
  return TRUE;
}

HANDLE OpenProcess(DWORD, BOOL, DWORD process_id) {
  std::string dir = "/proc/" + std::to_string(process_id);
  struct stat st;
  if (process_id == 0 || stat(dir.c_str(), &st) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return plat::NewHandle(std::make_shared<ProcessObject>(pid_t(process_id), nullptr));
}

DWORD GetProcessId(HANDLE process) {
  auto obj = plat::HandleAs<ProcessObject>(process);
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return DWORD(obj->pid());
}

namespace plat::detail {

// The owner of a process handle's process (for the token calls); false when it is gone.
bool ProcessOwner(HANDLE process, uid_t* uid) {
  auto obj = plat::HandleAs<ProcessObject>(process);
  if (!obj) return false;
  struct stat st;
  std::string dir = "/proc/" + std::to_string(obj->pid());
  if (stat(dir.c_str(), &st) != 0) return false;
  *uid = st.st_uid;
  return true;
}

}  // namespace plat::detail
