// A scenario of the simulated service: the jobs of a batch print run with their print data and
// their own replies, the survey answer, the PDF archive, and rules that answer chosen requests
// otherwise (another reply, a delay, a reply held until the test lets it go, an HTTP error, a cut
// body, a dropped connection).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace servicesim {

// A print data document made here: `pages` pages with these document properties.
struct PdfLayout {
  int pages = 1;
  std::string title, author, keywords, subject;
  int lines_per_page = 0;  // text lines drawn under the title on each page
  int image_side = 0;      // > 0: a picture of noise this many pixels square on each page (as a
                           // scanned seal would be), different on every page, which no
                           // compression shrinks
};

struct ScenarioJob {
  std::string prnReqID;              // UTF-8
  nlohmann::ordered_json listEntry;  // the entry as the batch print list sends it
  std::string data;                  // print data bytes for the download
  std::optional<PdfLayout> pdf;        // what `data` was made from, when it was made here
  // The job's own replies, one per request of that job in turn, the last one repeating; empty:
  // the service's usual reply. Creation (Batch.action), path registration (UTL805220), result
  // (UTL805320).
  std::vector<nlohmann::ordered_json> make, regist, result;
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
  bool hold = false;                // recorded at once, answered once ServiceSim::ReleaseHeld lets it go
  int delayMs = 0;                  // on the layer's clock, before answering (after the hold)
  long long cutAt = -1;             // send this many body bytes of the announced length, then close
  bool drop = false;                // close without an answer
};

struct Scenario {
  std::vector<ScenarioJob> jobs;
  nlohmann::ordered_json listExtra = nlohmann::ordered_json::object();  // more keys of the list reply
  nlohmann::ordered_json survey = nlohmann::ordered_json::object();     // keys of the printer survey reply
  // The PDF download: the archive bytes, or else a JSON reply; its HTTP status.
  std::optional<std::string> pdf;
  nlohmann::ordered_json pdfReply;
  int pdfStatus = 200;
  std::vector<ReplyRule> rules;

  const ScenarioJob* FindJob(const std::string& prnReqID) const;
};

// Reads a scenario from JSON text; files named in it are read relative to `baseDir`. Throws
// std::runtime_error with the reason, naming the field, when the scenario is not usable.
Scenario ParseScenario(const std::string& jsonText, const std::string& baseDir);
Scenario LoadScenario(const std::string& path);

// A PDF document of layout.pages A4 pages carrying the layout's document properties. Throws
// std::runtime_error when it cannot be made.
std::string MakePdf(const PdfLayout& layout);

}  // namespace servicesim
