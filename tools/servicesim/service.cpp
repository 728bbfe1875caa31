#include "service.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "formparse.h"
#include "logtext.h"
#include "windows.h"

namespace servicesim {

namespace {

using json = nlohmann::ordered_json;

const char kPrinterRegist[] = "UTL805120";  // the one request whose param texts are UTF-8
const char kLogUpload[] = "UTL805230";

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

// Shift-JIS text in UTF-8; plain ASCII, most of what arrives, needs no converter.
std::string ToUtf8(const std::string& sjis) {
  for (char c : sjis)
    if (static_cast<unsigned char>(c) >= 0x80) return vstest::Cp932ToUtf8(sjis);
  return sjis;
}

vstest::HttpReply Json(const json& j, int status = 200) {
  vstest::HttpReply reply;
  reply.status = status;
  reply.headers = {{"Content-Type", "application/json; charset=UTF-8"}};
  reply.body = j.dump();
  return reply;
}

vstest::HttpReply Status(const char* code) { return Json(json{{"StatusCode", code}}); }

// The next of a job's own replies; the last one answers every later request.
const json& Step(const std::vector<json>& steps, int& used) {
  const json& step = steps[std::min<size_t>(static_cast<size_t>(used), steps.size() - 1)];
  ++used;
  return step;
}

// Standard Base64 with its padding, nothing else in it; false for any other text.
bool DecodeBase64(const std::string& text, std::string* out) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (text.size() % 4 != 0) return false;
  out->clear();
  for (size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int pad = (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=');
    if (pad > 0 && !last) return false;
    int v[4];
    for (int k = 0; k < 4 - pad; ++k)
      if ((v[k] = value(text[i + k])) < 0) return false;
    out->push_back(static_cast<char>(v[0] << 2 | v[1] >> 4));
    if (pad < 2) out->push_back(static_cast<char>((v[1] & 15) << 4 | v[2] >> 2));
    if (pad < 1) out->push_back(static_cast<char>((v[2] & 3) << 6 | v[3]));
  }
  return true;
}

// The printer registration's array: objects of "PrnName" and "TrayName" (texts) and "TrayNo"
// and "Sort" (numbers). "" when it is one, else what is wrong with it.
std::string CheckPrinters(const std::string& text, json* out) {
  try {
    *out = json::parse(text);
  } catch (const json::exception& e) {
    *out = nullptr;
    return std::string("PrinterData is not JSON: ") + e.what();
  }
  if (!out->is_array()) return "PrinterData is not an array";
  for (size_t i = 0; i < out->size(); ++i) {
    const json& e = (*out)[i];
    std::string at = "PrinterData[" + std::to_string(i) + "]";
    if (!e.is_object()) return at + " is not an object";
    for (const char* k : {"PrnName", "TrayName"})
      if (!e.contains(k) || !e.at(k).is_string()) return at + "." + k + " is not a text";
    for (const char* k : {"TrayNo", "Sort"})
      if (!e.contains(k) || !e.at(k).is_number_integer()) return at + "." + k + " is not a number";
  }
  return "";
}

// A file name for a kept upload: the arrival number, then the upload's own name with every
// character but letters, digits, "-" and "_" replaced, so that no request picks the path.
std::string UploadName(int seq, const std::string& fileName) {
  std::string safe;
  for (char c : fileName.substr(0, 100))
    safe += (isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80) || c == '-' || c == '_' ? c : '_';
  char num[16];
  snprintf(num, sizeof num, "%06d", seq);
  return std::string(num) + "_" + (safe.empty() ? "upload" : safe) + ".zip";
}

}  // namespace

std::string ServiceRequest::Form(const std::string& key) const { return Lookup(form, key); }
std::string ServiceRequest::Param(const std::string& key) const { return Lookup(param, key); }

ServiceSim::ServiceSim(Scenario scenario, const std::string& recordPath, const std::string& uploadsDir)
    : scenario_(std::move(scenario)),
      recordPath_(recordPath),
      uploadsDir_(uploadsDir),
      ruleUses_(scenario_.rules.size(), 0) {
  if (!recordPath_.empty()) {
    record_.open(recordPath_, std::ios::app);
    if (!record_) throw std::runtime_error("cannot write " + recordPath_);
  }
  if (!uploadsDir_.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(uploadsDir_, ec);
    if (!std::filesystem::is_directory(uploadsDir_)) throw std::runtime_error("cannot make the folder " + uploadsDir_);
  }
  server_ = std::make_unique<vstest::HttpTestServer>();
  server_->SetHandler([this](const vstest::HttpRequestRecord& req) { return Answer(req); });
}

ServiceSim::~ServiceSim() { Stop(); }

void ServiceSim::Stop() {
  {
    std::lock_guard<std::mutex> g(lock_);
    stopping_ = true;  // cuts the delays short and lets the held replies go, so that their connections end now
  }
  released_.notify_all();
  server_->Stop();
}

int ServiceSim::HeldCount() const {
  std::lock_guard<std::mutex> g(lock_);
  return held_;
}

void ServiceSim::ReleaseHeld() {
  {
    std::lock_guard<std::mutex> g(lock_);
    ++releases_;
  }
  released_.notify_all();
}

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
    for (auto& [k, v] : obj.pairs) r.param.emplace_back(k, utf8 ? v : ToUtf8(v));
    r.prog = r.Param("ProgID");
  }
  if (r.prog.empty()) r.prog = r.action;
  for (auto& [k, v] : form) r.form.emplace_back(k, k == "param" ? v : ToUtf8(v));
  if (r.prog == kPrinterRegist && Contains(r.param, "PrinterData"))
    r.printersError = CheckPrinters(r.Param("PrinterData"), &r.printers);
  if (r.prog == kLogUpload) {
    if (!Contains(r.param, "FileData"))
      r.uploadError = "no FileData";
    else if (r.Param("FileData").empty() || !DecodeBase64(r.Param("FileData"), &r.uploadData))
      r.uploadError = "FileData is not Base64";
  }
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

vstest::HttpReply ServiceSim::DefaultReply(const ServiceRequest& r) {
  if (r.action == "Batch.action") {
    // Print data creation: the job's own creation replies in turn, else "made" with a path on
    // the server.
    const ScenarioJob* job = scenario_.FindJob(r.Form("printid"));
    if (job == nullptr) return Json(json{{"status", "-2"}});
    if (!job->make.empty()) return Json(Step(job->make, makeSteps_[job]));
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
  if (r.prog == "UTL805220") {
    const ScenarioJob* job = scenario_.FindJob(r.Param("PrnReqID"));
    if (job != nullptr && !job->regist.empty()) return Json(Step(job->regist, registSteps_[job]));
    return Status("1");
  }
  if (r.prog == "UTL805310") {
    const ScenarioJob* job = scenario_.FindJob(r.Param("PrnReqID"));
    vstest::HttpReply reply;
    if (job == nullptr) {
      reply.status = 404;
      return reply;
    }
    // The print data itself, bytes as they are: the control keeps them as Base64 on its side.
    reply.headers = {{"Content-Type", "application/octet-stream"}};
    reply.body = job->data;
    return reply;
  }
  if (r.prog == "UTL805320") {
    const ScenarioJob* job = scenario_.FindJob(r.Param("PrnReqID"));
    if (job != nullptr && !job->result.empty()) return Json(Step(job->result, resultSteps_[job]));
    return Status("0");
  }
  if (r.prog == "UTL805110") {
    json survey = json{{"StatusCode", "0"}, {"PrinterCount", "0"}, {"CliName", ""}};
    for (auto it = scenario_.survey.begin(); it != scenario_.survey.end(); ++it) survey[it.key()] = *it;
    return Json(survey);
  }
  if (r.prog == "UTL805330") {
    if (scenario_.pdf) {
      vstest::HttpReply reply;
      reply.status = scenario_.pdfStatus;
      reply.headers = {{"Content-Type", "application/zip"}};
      reply.body = *scenario_.pdf;
      return reply;
    }
    if (!scenario_.pdfReply.is_null()) return Json(scenario_.pdfReply, scenario_.pdfStatus);
    return Json(json{{"StatusCode", "-1"}}, scenario_.pdfStatus);
  }
  if (r.prog == kPrinterRegist) return Status(r.printersError.empty() ? "0" : "-1");
  if (r.prog == kLogUpload) return Status(r.uploadError.empty() ? "0" : "-1");
  vstest::HttpReply reply;
  reply.status = 404;
  return reply;
}

// An uploaded archive goes into the uploads folder under a name of its own.
void ServiceSim::Keep(ServiceRequest& r) {
  if (uploadsDir_.empty() || r.prog != kLogUpload || !r.uploadError.empty()) return;
  std::string path = (std::filesystem::path(uploadsDir_) / UploadName(r.seq, r.Param("FileName"))).string();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(r.uploadData.data(), static_cast<std::streamsize>(r.uploadData.size()));
  out.close();
  if (out)
    r.uploadFile = path;
  else
    r.uploadError = "cannot write " + path;
}

void ServiceSim::Record(const ServiceRequest& r) {
  if (!record_.is_open()) return;
  json line = {{"seq", r.seq}, {"method", r.method}, {"path", r.path}, {"prog", r.prog}, {"nth", r.nth},
               {"status", r.status}};
  json form = json::object();
  for (const auto& [k, v] : r.form) form[k] = v;
  json param = json::object();
  for (const auto& [k, v] : r.param) param[k] = v;
  line["form"] = form;
  line["param"] = param;
  if (!r.printers.is_null()) line["printers"] = r.printers;
  if (!r.printersError.empty()) line["printers_error"] = r.printersError;
  if (r.prog == kLogUpload) {
    json upload = json::object();
    if (!r.uploadError.empty()) upload["error"] = r.uploadError;
    else upload["bytes"] = r.uploadData.size();
    if (!r.uploadFile.empty()) upload["file"] = r.uploadFile;
    line["upload"] = upload;
  }
  record_ << line.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
  record_.flush();
}

// Waits on the layer's clock, so that a test that speeds it up never waits real seconds; each
// connection waits in its own thread, and a stop ends the wait.
void ServiceSim::Delay(int ms) {
  const ULONGLONG kSlice = 20, end = GetTickCount64() + static_cast<ULONGLONG>(ms);
  for (ULONGLONG now = GetTickCount64(); now < end && !stopping_; now = GetTickCount64())
    Sleep(static_cast<DWORD>(std::min(end - now, kSlice)));
}

// A request counted in HeldCount (as it was recorded, `at` the releases then) waits until the
// test's next ReleaseHeld or the stop.
void ServiceSim::Hold(unsigned long long at) {
  std::unique_lock<std::mutex> g(lock_);
  released_.wait(g, [&] { return releases_ != at || stopping_; });
  --held_;
}

vstest::HttpReply ServiceSim::Answer(const vstest::HttpRequestRecord& req) {
  ServiceRequest r = Parse(req);
  vstest::HttpReply reply;
  int delayMs = 0;
  bool hold = false;
  unsigned long long holdAt = 0;
  {
    std::lock_guard<std::mutex> g(lock_);
    r.seq = static_cast<int>(requests_.size()) + 1;
    r.nth = ++counts_[r.prog];
    Keep(r);
    const ReplyRule* rule = Match(r);
    if (rule == nullptr) {
      reply = DefaultReply(r);
    } else {
      reply.status = rule->status;
      delayMs = rule->delayMs;
      hold = rule->hold;
      if (hold) {
        holdAt = releases_;
        ++held_;
      }
      if (rule->drop) {
        reply.close_without_reply = true;
      } else {
        // Without a body of its own the rule sends what the request would get anyway (and so
        // uses up one of the job's own replies).
        reply.body = rule->body ? *rule->body : DefaultReply(r).body;
        if (rule->cutAt >= 0 && static_cast<size_t>(rule->cutAt) < reply.body.size()) {
          reply.content_length = static_cast<long long>(reply.body.size());
          reply.body.resize(static_cast<size_t>(rule->cutAt));
          reply.close_after = true;
        }
      }
    }
    r.status = reply.close_without_reply ? 0 : reply.status;
    Record(r);
    requests_.push_back(std::move(r));
  }
  if (hold) Hold(holdAt);
  if (delayMs > 0) Delay(delayMs);
  return reply;
}

}  // namespace servicesim
