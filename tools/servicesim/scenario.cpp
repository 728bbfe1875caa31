/*
 * Turns a scenario JSON file into a Scenario and refuses anything it does not know. Each helper
 * checks one value's type, range or key set, and Fail throws a runtime_error naming the path of
 * the field at fault. LoadScenario reads the file and passes its folder to ParseScenario, which
 * resolves relative data_file names against it. ParseScenario checks the top-level keys, then
 * hands each job to ParseJob, which renders any pdf document at load time, and each reply rule to
 * ParseRule. ordered_json keeps keys in file order, so a job's list entry keeps the order it was
 * written in.
 */
#include "scenario.h"

#include <strings.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <stdexcept>

namespace servicesim {

namespace {

using json = nlohmann::ordered_json;

// Every refusal names the field it is about, as a path into the scenario ("jobs[2].make[1]").
[[noreturn]] void Fail(const std::string& where, const std::string& why) {
  throw std::runtime_error("scenario: " + where + ": " + why);
}

// An empty path gives the bare key, so a top-level field reads "jobs" and not ".jobs".
std::string Field(const std::string& where, const std::string& key) {
  return where.empty() ? key : where + "." + key;
}

// Index("jobs", 2) gives "jobs[2]", and Field then extends it to "jobs[2].make".
std::string Index(const std::string& where, size_t i) { return where + "[" + std::to_string(i) + "]"; }

void OnlyKeys(const json& o, const std::string& where, std::initializer_list<const char*> known) {
  for (auto it = o.begin(); it != o.end(); ++it) {
    // "comment" is accepted in every object checked here, whatever the known list says.
    bool ok = it.key() == "comment";
    for (const char* k : known) ok = ok || it.key() == k;
    if (!ok) Fail(Field(where, it.key()), "not a known key");
  }
}

const json& Object(const json& v, const std::string& where) {
  if (!v.is_object()) Fail(where, "must be an object");
  return v;
}

const json& Array(const json& v, const std::string& where) {
  if (!v.is_array()) Fail(where, "must be an array");
  return v;
}

std::string String(const json& o, const char* key, const std::string& where, const std::string& def = "") {
  if (!o.contains(key)) return def;
  // A key that is present must hold a string; even a null is refused rather than taken as the
  // default.
  if (!o.at(key).is_string()) Fail(Field(where, key), "must be a string");
  return o.at(key).get<std::string>();
}

long long Number(const json& o, const char* key, const std::string& where, long long def, long long min,
                 long long max) {
  if (!o.contains(key)) return def;
  const json& v = o.at(key);
  // Only whole JSON numbers pass: 3 is taken, 3.0 is refused; the range check includes both ends.
  if (!v.is_number_integer()) Fail(Field(where, key), "must be a whole number");
  long long n = v.get<long long>();
  if (n < min || n > max)
    Fail(Field(where, key), "must lie between " + std::to_string(min) + " and " + std::to_string(max));
  return n;
}

bool Flag(const json& o, const char* key, const std::string& where) {
  if (!o.contains(key)) return false;
  // An absent flag is false; "true" as a string is refused.
  if (!o.at(key).is_boolean()) Fail(Field(where, key), "must be true or false");
  return o.at(key).get<bool>();
}

std::string ReadWhole(const std::string& path, const std::string& where) {
  // Read in binary so the bytes reach the reply exactly as stored.
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(where, "cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Resolve(const std::string& baseDir, const std::string& name) {
  std::filesystem::path p(name);
  // Absolute names stay as they are; a relative one is joined to the scenario's folder, or left
  // relative to the working directory when that folder is empty (a scenario named without a
  // folder).
  if (p.is_relative() && !baseDir.empty()) p = std::filesystem::path(baseDir) / p;
  return p.string();
}

// "data" (text) or "data_file" (a file's bytes) of an object; nullopt when it has neither.
std::optional<std::string> Bytes(const json& j, const std::string& baseDir, const std::string& where) {
  // data and data_file together are refused before either is read.
  if (j.contains("data") && j.contains("data_file")) Fail(where, "give either data or data_file");
  if (j.contains("data")) return String(j, "data", where);
  // A read failure is reported at "<where>.data_file" with the resolved path.
  if (j.contains("data_file")) return ReadWhole(Resolve(baseDir, String(j, "data_file", where)), Field(where, "data_file"));
  return std::nullopt;
}

// The value as the service compares it: strings as they are, numbers in decimal.
std::string Text(const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

// One reply object, or a non-empty array of them answered in turn.
std::vector<json> Sequence(const json& j, const char* key, const std::string& where) {
  std::vector<json> steps;
  // An empty vector means the key was absent; an empty array is refused, so the two are never
  // confused.
  if (!j.contains(key)) return steps;
  const json& v = j.at(key);
  std::string at = Field(where, key);
  if (v.is_object()) {
    steps.push_back(v);
  } else if (v.is_array() && !v.empty()) {
    // Each element must be an object; an error names it, as in "jobs[0].make[1]".
    for (size_t i = 0; i < v.size(); ++i) steps.push_back(Object(v[i], Index(at, i)));
  } else {
    Fail(at, "must be a reply object or a non-empty array of them");
  }
  return steps;
}

PdfLayout ParsePdfLayout(const json& p, const std::string& where) {
  Object(p, where);
  OnlyKeys(p, where, {"pages", "title", "author", "keywords", "subject"});
  PdfLayout layout;
  // pages defaults to 1 and must lie between 1 and 10000; the layout's line and picture settings
  // are not read from the scenario and keep their defaults.
  layout.pages = static_cast<int>(Number(p, "pages", where, 1, 1, 10000));
  layout.title = String(p, "title", where);
  layout.author = String(p, "author", where);
  layout.keywords = String(p, "keywords", where);
  layout.subject = String(p, "subject", where);
  return layout;
}

ScenarioJob ParseJob(const json& j, const std::string& baseDir, const std::string& where) {
  // The PrnReqID check comes first, so a job missing it is refused before its other keys are
  // looked at.
  if (!j.is_object() || !j.contains("PrnReqID")) Fail(where, "a job without PrnReqID");
  // A misspelt key would reach the control as an unknown list key and be ignored there, so that
  // the job runs without the setting it was meant to have: it is refused here. The control reads
  // the list's keys in any letter case.
  static const char* const kListKeys[] = {"PrnReqID", "TantoNCD", "PrnSeq", "PrnName", "TrayNo",
                                          "TrayName", "Duplex", "Orientation", "PrnSvrName",
                                          "GroupName", "KaishaName", "ReportName", "FilePath", "PrnSts"};
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool ok = false;
    for (const char* own : {"data", "data_file", "pdf", "make", "register", "result", "comment"})
      ok = ok || it.key() == own;
    // List keys match in any letter case ("prnname" passes), but a job's own keys must be written
    // exactly ("Data" is refused).
    for (const char* key : kListKeys) ok = ok || strcasecmp(it.key().c_str(), key) == 0;
    if (!ok) Fail(Field(where, it.key()), "not a known key (neither a job's own nor a batch print list key)");
  }
  if (!j.at("PrnReqID").is_string() && !j.at("PrnReqID").is_number())
    Fail(Field(where, "PrnReqID"), "must be a string or a number");
  ScenarioJob job;
  // A numeric id becomes its decimal text, so 7 and "7" are the same job for FindJob and for the
  // duplicate check.
  job.prnReqID = Text(j.at("PrnReqID"));
  // pdf excludes data and data_file; Bytes below refuses the pair of those two.
  if (j.contains("pdf") && (j.contains("data") || j.contains("data_file")))
    Fail(where, "give either data or data_file or pdf, not more than one");
  // A job with no data of any kind gets an empty body.
  job.data = Bytes(j, baseDir, where).value_or("");
  if (j.contains("pdf")) {
    job.pdf = ParsePdfLayout(j.at("pdf"), Field(where, "pdf"));
    try {
      // The rendering error is passed on under the path "<where>.pdf".
      job.data = MakePdf(*job.pdf);
    } catch (const std::runtime_error& e) {
      Fail(Field(where, "pdf"), e.what());
    }
  }
  job.make = Sequence(j, "make", where);
  job.regist = Sequence(j, "register", where);
  job.result = Sequence(j, "result", where);
  // The list entry is the job object minus its own keys (and comment), so list keys are sent with
  // the case and order they were written in.
  job.listEntry = j;
  for (const char* own : {"data", "data_file", "pdf", "make", "register", "result", "comment"})
    job.listEntry.erase(own);
  return job;
}

ReplyRule ParseRule(const json& r, const std::string& baseDir, const std::string& where) {
  Object(r, where);
  OnlyKeys(r, where, {"match", "times", "status", "json", "body", "data", "data_file", "delay_ms", "hold", "cut_at", "drop"});
  ReplyRule rule;
  if (r.contains("match")) {
    std::string at = Field(where, "match");
    const json& m = Object(r.at("match"), at);
    for (auto it = m.begin(); it != m.end(); ++it) {
      if (it.key() == "prog") {
        rule.prog = String(m, "prog", at);
      } else if (it.key() == "nth") {
        // nth left out stays 0, while a given one must be at least 1.
        rule.nth = static_cast<int>(Number(m, "nth", at, 0, 1, 1 << 30));
      } else {
        // Arrays, objects and null are refused; a boolean is kept as "true" or "false".
        if (!it->is_string() && !it->is_number() && !it->is_boolean()) Fail(Field(at, it.key()), "must be a string or a number");
        rule.values[it.key()] = Text(*it);
      }
    }
  }
  // At most one body source may be given; with none, the rule's body stays empty.
  int answers = (r.contains("json") ? 1 : 0) + (r.contains("body") ? 1 : 0) + (r.contains("data") ? 1 : 0) +
                (r.contains("data_file") ? 1 : 0);
  if (answers > 1) Fail(where, "give only one of json, body, data and data_file");
  // times defaults to -1; the lowest value allowed is -1 and the highest is 1 << 30.
  rule.times = static_cast<int>(Number(r, "times", where, -1, -1, 1 << 30));
  // The status defaults to 200 and must be a valid HTTP code from 100 to 599.
  rule.status = static_cast<int>(Number(r, "status", where, 200, 100, 599));
  // JSON bodies are stored as compact text from dump().
  if (r.contains("json")) rule.body = r.at("json").dump();
  if (r.contains("body")) rule.body = String(r, "body", where);
  if (auto b = Bytes(r, baseDir, where)) rule.body = *b;
  // A negative whole number gets its own message here before Number's general range check runs.
  if (r.contains("delay_ms") && r.at("delay_ms").is_number_integer() && r.at("delay_ms").get<long long>() < 0)
    Fail(Field(where, "delay_ms"), "delay_ms must not be negative");
  // The upper bound is 24 hours: 24 × 3600 × 1000 = 86,400,000 ms.
  rule.delayMs = static_cast<int>(Number(r, "delay_ms", where, 0, 0, 24LL * 3600 * 1000));
  rule.hold = Flag(r, "hold", where);
  // cut_at defaults to -1, and may reach 1 << 40 bytes.
  rule.cutAt = Number(r, "cut_at", where, -1, -1, 1LL << 40);
  rule.drop = Flag(r, "drop", where);
  return rule;
}

}  // namespace

const ScenarioJob* Scenario::FindJob(const std::string& prnReqID) const {
  // A linear search returning the first match; the duplicate check in ParseScenario leaves at most
  // one per id.
  for (const auto& j : jobs)
    if (j.prnReqID == prnReqID) return &j;
  return nullptr;
}

Scenario ParseScenario(const std::string& jsonText, const std::string& baseDir) {
  json doc;
  try {
    doc = json::parse(jsonText);
  } catch (const json::exception& e) {
    // A syntax error is reported with the JSON library's own message.
    throw std::runtime_error(std::string("scenario is not JSON: ") + e.what());
  }
  if (!doc.is_object()) throw std::runtime_error("scenario is not a JSON object");
  OnlyKeys(doc, "", {"jobs", "list", "survey", "pdf", "replies"});
  Scenario sc;
  if (doc.contains("jobs")) {
    const json& jobs = Array(doc.at("jobs"), "jobs");
    // The service answers a job's requests by its "PrnReqID": a second job of the same one would
    // never be asked for, and its replies would be lost without a word.
    std::map<std::string, size_t> seen;
    for (size_t i = 0; i < jobs.size(); ++i) {
      sc.jobs.push_back(ParseJob(jobs[i], baseDir, Index("jobs", i)));
      // seen keeps the first index of each id for the message: if jobs[0] and jobs[3] are both
      // "A", the error is at jobs[3].PrnReqID and names jobs[0].
      auto [first, added] = seen.emplace(sc.jobs.back().prnReqID, i);
      if (!added)
        Fail(Field(Index("jobs", i), "PrnReqID"),
             "\"" + sc.jobs.back().prnReqID + "\" is the PrnReqID of jobs[" + std::to_string(first->second) + "] too");
    }
  }
  // list and survey must be objects but are copied whole, without a key check.
  if (doc.contains("list")) sc.listExtra = Object(doc.at("list"), "list");
  if (doc.contains("survey")) sc.survey = Object(doc.at("survey"), "survey");
  if (doc.contains("pdf")) {
    const json& p = Object(doc.at("pdf"), "pdf");
    OnlyKeys(p, "pdf", {"data", "data_file", "json", "status"});
    // An archive and a JSON reply exclude each other; sc.pdf stays nullopt when neither data nor
    // data_file is given.
    if (p.contains("json") && (p.contains("data") || p.contains("data_file")))
      Fail("pdf", "give either an archive (data or data_file) or json");
    sc.pdf = Bytes(p, baseDir, "pdf");
    if (p.contains("json")) sc.pdfReply = p.at("json");
    // The status defaults to 200 and applies to an archive reply and a JSON reply alike.
    sc.pdfStatus = static_cast<int>(Number(p, "status", "pdf", 200, 100, 599));
  }
  if (doc.contains("replies")) {
    const json& rules = Array(doc.at("replies"), "replies");
    // Rules keep their file order, since the first rule that matches answers the request.
    for (size_t i = 0; i < rules.size(); ++i) sc.rules.push_back(ParseRule(rules[i], baseDir, Index("replies", i)));
  }
  return sc;
}

Scenario LoadScenario(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  // The scenario's own folder becomes the base for relative data_file names.
  return ParseScenario(s.str(), std::filesystem::path(path).parent_path().string());
}

}  // namespace servicesim
