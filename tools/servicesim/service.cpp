#include "service.h"

#include <fstream>

#include "formparse.h"
#include "logtext.h"
#include "windows.h"

namespace servicesim {

namespace {

using json = nlohmann::ordered_json;

const char kPrinterRegist[] = "UTL805120";  // the one request whose param texts are UTF-8

std::string Lookup(const std::vector<std::pair<std::string, std::string>>& v, const std::string& key) {
  for (const auto& [k, val] : v)
    if (k == key) return val;
  return "";
}

bool Contains(const std::vector<std::pair<std::string, std::string>>& v, const std::string& key) {
  for (const auto& [k, val] : v)
    if (k == key) return true;
  return false;
}

vstest::HttpReply Json(const json& j, int status = 200) {
  vstest::HttpReply reply;
  reply.status = status;
  reply.headers = {{"Content-Type", "application/json; charset=UTF-8"}};
  reply.body = j.dump();
  return reply;
}

vstest::HttpReply Status(const char* code) { return Json(json{{"StatusCode", code}}); }

}  // namespace

std::string ServiceRequest::Form(const std::string& key) const { return Lookup(form, key); }
std::string ServiceRequest::Param(const std::string& key) const { return Lookup(param, key); }

ServiceSim::ServiceSim(Scenario scenario, const std::string& recordPath)
    : scenario_(std::move(scenario)), recordPath_(recordPath), ruleUses_(scenario_.rules.size(), 0) {
  if (!recordPath_.empty()) std::ofstream(recordPath_, std::ios::trunc);
  server_ = std::make_unique<vstest::HttpTestServer>();
  server_->SetHandler([this](const vstest::HttpRequestRecord& req) { return Answer(req); });
}

ServiceSim::~ServiceSim() { Stop(); }

void ServiceSim::Stop() { server_->Stop(); }

std::vector<ServiceRequest> ServiceSim::Requests() const {
  std::lock_guard<std::mutex> g(lock_);
  return requests_;
}

ServiceRequest ServiceSim::Parse(const vstest::HttpRequestRecord& req) const {
  ServiceRequest r;
  r.method = req.method;
  r.path = req.target;
  size_t q = r.path.find('?');
  std::string path = r.path.substr(0, q);
  r.action = path.substr(path.rfind('/') + 1);
  r.rawBody = req.body;
  // Texts arrive in Shift-JIS (the printer registration's in UTF-8); the record keeps UTF-8.
  auto form = ParseForm(req.body);
  if (Contains(form, "param")) {
    ParamObject obj = ParseParamObject(Lookup(form, "param"), true);
    bool utf8 = obj.Get("ProgID") == kPrinterRegist;
    if (utf8) obj = ParseParamObject(Lookup(form, "param"), false);
    r.paramOk = obj.ok;
    for (auto& [k, v] : obj.pairs) r.param.emplace_back(k, utf8 ? v : vstest::Cp932ToUtf8(v));
    r.prog = r.Param("ProgID");
  }
  for (auto& [k, v] : form) r.form.emplace_back(k, k == "param" ? v : vstest::Cp932ToUtf8(v));
  return r;
}

const ReplyRule* ServiceSim::Match(const ServiceRequest& r) {
  for (size_t i = 0; i < scenario_.rules.size(); ++i) {
    const ReplyRule& rule = scenario_.rules[i];
    if (rule.times >= 0 && ruleUses_[i] >= rule.times) continue;
    if (!rule.prog.empty() && rule.prog != r.prog && rule.prog != r.action) continue;
    if (rule.nth != 0 && rule.nth != r.nth) continue;
    bool all = true;
    for (const auto& [k, v] : rule.values) {
      bool inParam = Contains(r.param, k);
      if ((inParam ? r.Param(k) : r.Form(k)) != v || (!inParam && !Contains(r.form, k))) {
        all = false;
        break;
      }
    }
    if (!all) continue;
    ruleUses_[i]++;
    return &rule;
  }
  return nullptr;
}

vstest::HttpReply ServiceSim::DefaultReply(const ServiceRequest& r) const {
  if (r.action == "Batch.action") {
    // Print data creation: the job's own creation reply, else "made" with a path on the server.
    const ScenarioJob* job = scenario_.FindJob(r.Form("printid"));
    if (job == nullptr) return Json(json{{"status", "-2"}});
    if (!job->make.is_null()) return Json(job->make);
    return Json(json{{"status", "1"}, {"filePath", "/rsi/" + job->prnReqID + ".rsi"}});
  }
  if (r.prog == "UTL805210") {
    json list = json{{"StatusCode", "0"}};
    for (auto it = scenario_.listExtra.begin(); it != scenario_.listExtra.end(); ++it) list[it.key()] = *it;
    json entries = json::array();
    for (const auto& job : scenario_.jobs) entries.push_back(job.listEntry);
    list["BatPrnList"] = entries;
    return Json(list);
  }
  if (r.prog == "UTL805220") return Status("1");
  if (r.prog == "UTL805310") {
    const ScenarioJob* job = scenario_.FindJob(r.Param("PrnReqID"));
    vstest::HttpReply reply;
    if (job == nullptr) {
      reply.status = 404;
      return reply;
    }
    reply.headers = {{"Content-Type", "application/octet-stream"}};
    reply.body = job->data;
    return reply;
  }
  if (r.prog == "UTL805110") {
    json survey = json{{"StatusCode", "0"}, {"PrinterCount", "0"}, {"CliName", ""}};
    for (auto it = scenario_.survey.begin(); it != scenario_.survey.end(); ++it) survey[it.key()] = *it;
    return Json(survey);
  }
  if (r.prog == "UTL805330") {
    if (!scenario_.pdf) return Status("-1");
    vstest::HttpReply reply;
    reply.headers = {{"Content-Type", "application/zip"}};
    reply.body = *scenario_.pdf;
    return reply;
  }
  if (r.prog == "UTL805120" || r.prog == "UTL805230" || r.prog == "UTL805320") return Status("0");
  vstest::HttpReply reply;
  reply.status = 404;
  return reply;
}

void ServiceSim::Record(const ServiceRequest& r) {
  if (recordPath_.empty()) return;
  json line = {{"seq", r.seq}, {"method", r.method}, {"path", r.path}, {"prog", r.prog}, {"nth", r.nth},
               {"status", r.status}};
  json form = json::object();
  for (const auto& [k, v] : r.form) form[k] = v;
  json param = json::object();
  for (const auto& [k, v] : r.param) param[k] = v;
  line["form"] = form;
  line["param"] = param;
  std::ofstream out(recordPath_, std::ios::app);
  out << line.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
}

vstest::HttpReply ServiceSim::Answer(const vstest::HttpRequestRecord& req) {
  ServiceRequest r = Parse(req);
  vstest::HttpReply reply;
  int delayMs = 0;
  {
    std::lock_guard<std::mutex> g(lock_);
    r.seq = static_cast<int>(requests_.size()) + 1;
    r.nth = ++counts_[r.prog.empty() ? r.action : r.prog];
    const ReplyRule* rule = Match(r);
    if (rule == nullptr) {
      reply = DefaultReply(r);
    } else {
      reply.status = rule->status;
      reply.body = rule->body ? *rule->body : DefaultReply(r).body;
      delayMs = rule->delayMs;
      if (rule->drop) {
        reply.close_without_reply = true;
      } else if (rule->cutAt >= 0 && static_cast<size_t>(rule->cutAt) < reply.body.size()) {
        reply.content_length = static_cast<long long>(reply.body.size());
        reply.body.resize(static_cast<size_t>(rule->cutAt));
        reply.close_after = true;
      }
    }
    r.status = reply.close_without_reply ? 0 : reply.status;
    requests_.push_back(r);
    Record(r);
  }
  // On the layer's clock, so that a test that speeds it up never waits real seconds.
  if (delayMs > 0) Sleep(static_cast<DWORD>(delayMs));
  return reply;
}

}  // namespace servicesim
