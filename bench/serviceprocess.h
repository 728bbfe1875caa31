// The simulated service as a program of its own, for benches that measure the control's own
// time or memory: the service's work (and the documents it holds) must not count as the
// control's. Started with a scenario file, listening on a loopback port it writes to a port
// file, recording every request it answered; stopped (by its process id) when the object goes.
//
//   bench::ServiceProcess service;
//   if (!service.Start(VS_SERVICESIM_BIN, folder, scenarioJson, &why)) ...
//   slot.ComServer_Port = service.port();      // its record: service.recordPath()
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace bench {

class ServiceProcess {
 public:
  ServiceProcess() = default;
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;
  ~ServiceProcess() { Stop(); }

  // Writes the scenario into `folder` and starts `program` on it; false with *why when it does
  // not come to listen within two minutes.
  bool Start(const char* program, const std::string& folder, const std::string& scenarioJson, std::string* why) {
    const std::string scenario = folder + "/scenario.json";
    const std::string portFile = folder + "/port";
    record_ = folder + "/requests.jsonl";
    {
      std::ofstream out(scenario, std::ios::binary | std::ios::trunc);
      out << scenarioJson;
      if (!out) return Fail(why, "cannot write " + scenario);
    }
    std::vector<std::string> args = {program, "--scenario", scenario, "--port-file", portFile, "--record", record_};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawn(&pid_, program, &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
      pid_ = -1;
      return Fail(why, "servicesim could not be started");
    }
    // The port file is complete once it holds a line.
    auto t0 = std::chrono::steady_clock::now();
    for (;;) {
      std::ifstream in(portFile);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!text.empty() && text.back() == '\n') {
        port_ = std::atoi(text.c_str());
        return port_ > 0 ? true : Fail(why, "servicesim wrote no port");
      }
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return Fail(why, "servicesim ended before it listened");
      }
      if (std::chrono::steady_clock::now() - t0 > std::chrono::minutes(2))
        return Fail(why, "servicesim did not listen");
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  int port() const { return port_; }
  const std::string& recordPath() const { return record_; }

 private:
  static bool Fail(std::string* why, const std::string& text) {
    *why = text;
    return false;
  }

  pid_t pid_ = -1;
  int port_ = 0;
  std::string record_;
};

}  // namespace bench
