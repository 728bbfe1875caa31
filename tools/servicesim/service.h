// The simulated service: answers the control's requests by program identifier and action from a
// scenario, and records every request it received.
#pragma once

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "httpserver.h"
#include "scenario.h"

namespace servicesim {

struct ServiceRequest {
  int seq = 0;  // 1, 2, ... in the order of arrival
  std::string method;
  std::string path;
  std::string action;  // the last segment of the path ("BatchMain.action", "Batch.action")
  // The request's name: the ProgID of its param object or, for a request without one (the
  // print data creation), its action; the counts (nth) and the record go by it.
  std::string prog;
  int nth = 0;  // the how-manyth request of this prog
  std::vector<std::pair<std::string, std::string>> form;   // fields, UTF-8 (param as sent)
  bool paramOk = false;                                    // the param object parsed
  std::vector<std::pair<std::string, std::string>> param;  // its keys and values, UTF-8
  std::string rawBody;                                     // the body bytes as received
  int status = 0;                                          // answered status; 0 none (dropped)

  // Printer registration: the "PrinterData" array as the service read it (null when the
  // request had none), or why it could not be read.
  nlohmann::ordered_json printers;
  std::string printersError;
  // Log upload: the archive decoded from "FileData", the file it was kept in (under the
  // uploads folder), or why it was refused or not kept.
  std::string uploadData;
  std::string uploadFile;
  std::string uploadError;

  std::string Form(const std::string& key) const;
  std::string Param(const std::string& key) const;
};

class ServiceSim {
 public:
  // Serves on 127.0.0.1 at a free port. With `recordPath`, every request is also appended to
  // that file as one JSON line as soon as it has been answered. With `uploadsDir`, every log
  // archive uploaded is kept there, decoded, under a name made here.
  explicit ServiceSim(Scenario scenario, const std::string& recordPath = "", const std::string& uploadsDir = "");
  ~ServiceSim();
  ServiceSim(const ServiceSim&) = delete;
  ServiceSim& operator=(const ServiceSim&) = delete;

  int port() const { return server_->port(); }
  std::vector<ServiceRequest> Requests() const;
  // Requests of a rule with "hold" that are recorded and wait to be answered.
  int HeldCount() const;
  // Lets every request held now go on to its answer; later ones are held again.
  void ReleaseHeld();
  // Lets every held request go and stops serving.
  void Stop();

 private:
  vstest::HttpReply Answer(const vstest::HttpRequestRecord& req);
  ServiceRequest Parse(const vstest::HttpRequestRecord& req) const;
  vstest::HttpReply DefaultReply(const ServiceRequest& r);
  const ReplyRule* Match(const ServiceRequest& r);
  void Keep(ServiceRequest& r);
  void Record(const ServiceRequest& r);
  void Delay(int ms);
  void Hold(unsigned long long at);

  Scenario scenario_;
  std::string recordPath_;
  std::string uploadsDir_;
  std::ofstream record_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex lock_;  // everything below
  std::condition_variable released_;
  int held_ = 0;
  unsigned long long releases_ = 0;  // ReleaseHeld calls so far
  std::vector<ServiceRequest> requests_;
  std::map<std::string, int> counts_;
  std::vector<int> ruleUses_;
  std::map<const ScenarioJob*, int> makeSteps_, registSteps_, resultSteps_;  // replies used per job
  std::unique_ptr<vstest::HttpTestServer> server_;
};

}  // namespace servicesim
