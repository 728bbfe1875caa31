// A scenario of the simulated service: the jobs of a batch print run with their print data, the
// survey answer, the PDF archive, and rules that answer chosen requests otherwise (another
// reply, a delay, an HTTP error, a cut body, a dropped connection).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace servicesim {

struct ScenarioJob {
  std::string prnReqID;       // UTF-8
  nlohmann::ordered_json listEntry;   // the entry as the batch print list sends it
  std::string data;           // print data bytes for the download
  nlohmann::ordered_json make;        // creation reply; null: {"status":"1","filePath":...}
};

struct ReplyRule {
  // What a request must be to match: its program identifier or action name ("" any), the
  // n-th request of that identifier or action (0 any), and param or form values (UTF-8).
  std::string prog;
  int nth = 0;
  std::map<std::string, std::string> values;
  int times = -1;  // how many requests it answers; -1 without end

  int status = 200;
  std::optional<std::string> body;  // bytes as they are sent
  int delayMs = 0;                  // on the layer's clock, before answering
  long long cutAt = -1;             // send this many body bytes of the announced length, then close
  bool drop = false;                // close without an answer
};

struct Scenario {
  std::vector<ScenarioJob> jobs;
  nlohmann::ordered_json listExtra = nlohmann::ordered_json::object();  // more keys of the list reply
  nlohmann::ordered_json survey = nlohmann::ordered_json::object();     // keys of the printer survey reply
  std::optional<std::string> pdf;                       // the PDF archive bytes
  std::vector<ReplyRule> rules;

  const ScenarioJob* FindJob(const std::string& prnReqID) const;
};

// Reads a scenario from JSON text; files named in it are read relative to `baseDir`. Throws
// std::runtime_error with the reason when the scenario is not usable.
Scenario ParseScenario(const std::string& jsonText, const std::string& baseDir);
Scenario LoadScenario(const std::string& path);

}  // namespace servicesim
