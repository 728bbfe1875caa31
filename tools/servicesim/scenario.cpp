#include "scenario.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace servicesim {

namespace {

using json = nlohmann::ordered_json;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Resolve(const std::string& baseDir, const std::string& name) {
  std::filesystem::path p(name);
  if (p.is_relative() && !baseDir.empty()) p = std::filesystem::path(baseDir) / p;
  return p.string();
}

// "data" (text) or "data_file" (a file's bytes) of an object; nullopt when it has neither.
std::optional<std::string> Bytes(const json& j, const std::string& baseDir, const char* what) {
  if (j.contains("data") && j.contains("data_file"))
    throw std::runtime_error(std::string(what) + ": give either data or data_file");
  if (j.contains("data")) return j.at("data").get<std::string>();
  if (j.contains("data_file")) return ReadWhole(Resolve(baseDir, j.at("data_file").get<std::string>()));
  return std::nullopt;
}

// The value as the service compares it: strings as they are, numbers in decimal.
std::string Text(const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

ReplyRule ParseRule(const json& r, const std::string& baseDir) {
  if (!r.is_object()) throw std::runtime_error("a reply rule is not an object");
  ReplyRule rule;
  if (r.contains("match")) {
    const json& m = r.at("match");
    for (auto it = m.begin(); it != m.end(); ++it) {
      if (it.key() == "prog") rule.prog = it->get<std::string>();
      else if (it.key() == "nth") rule.nth = it->get<int>();
      else rule.values[it.key()] = Text(*it);
    }
  }
  rule.times = r.value("times", -1);
  rule.status = r.value("status", 200);
  if (r.contains("json")) rule.body = r.at("json").dump();
  if (r.contains("body")) rule.body = r.at("body").get<std::string>();
  if (auto b = Bytes(r, baseDir, "reply")) rule.body = *b;
  rule.delayMs = r.value("delay_ms", 0);
  rule.cutAt = r.value("cut_at", -1LL);
  rule.drop = r.value("drop", false);
  if (rule.delayMs < 0) throw std::runtime_error("delay_ms must not be negative");
  return rule;
}

}  // namespace

const ScenarioJob* Scenario::FindJob(const std::string& prnReqID) const {
  for (const auto& j : jobs)
    if (j.prnReqID == prnReqID) return &j;
  return nullptr;
}

Scenario ParseScenario(const std::string& jsonText, const std::string& baseDir) {
  json doc;
  try {
    doc = json::parse(jsonText);
  } catch (const json::exception& e) {
    throw std::runtime_error(std::string("scenario is not JSON: ") + e.what());
  }
  if (!doc.is_object()) throw std::runtime_error("scenario is not a JSON object");
  Scenario sc;
  try {
    for (const json& j : doc.value("jobs", json::array())) {
      if (!j.is_object() || !j.contains("PrnReqID")) throw std::runtime_error("a job without PrnReqID");
      ScenarioJob job;
      job.prnReqID = Text(j.at("PrnReqID"));
      job.data = Bytes(j, baseDir, "job").value_or("");
      if (j.contains("make")) job.make = j.at("make");
      job.listEntry = j;
      for (const char* own : {"data", "data_file", "make"}) job.listEntry.erase(own);
      sc.jobs.push_back(std::move(job));
    }
    if (doc.contains("list")) sc.listExtra = doc.at("list");
    if (doc.contains("survey")) sc.survey = doc.at("survey");
    if (doc.contains("pdf")) sc.pdf = Bytes(doc.at("pdf"), baseDir, "pdf");
    for (const json& r : doc.value("replies", json::array())) sc.rules.push_back(ParseRule(r, baseDir));
  } catch (const json::exception& e) {
    throw std::runtime_error(std::string("scenario: ") + e.what());
  }
  return sc;
}

Scenario LoadScenario(const std::string& path) {
  return ParseScenario(ReadWhole(path), std::filesystem::path(path).parent_path().string());
}

}  // namespace servicesim
