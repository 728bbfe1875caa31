// One HTTP exchange over libcurl's multi interface, pumped by the caller's own thread so that the
// body can be handed out piece by piece and a killed thread is noticed between pieces.
#include "transfer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

#include "platform.h"

namespace plat::inet {
namespace {

// libcurl is paused once this much body waits for the caller, so a slow reader holds at most
// this plus one receive buffer.
constexpr size_t kHighWater = 1 << 20;
constexpr long kReceiveBuffer = 256 * 1024;
constexpr long kMaxRedirects = 30;
constexpr int kPollMs = 20;

bool StartsWithNoCase(const char* data, size_t n, const char* prefix) {
  size_t k = std::strlen(prefix);
  return n >= k && strncasecmp(data, prefix, k) == 0;
}

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Transfer::Transfer(TransferSetup setup) : setup_(std::move(setup)) {}

Transfer::~Transfer() {
  if (multi_ && easy_) curl_multi_remove_handle(multi_, easy_);
  if (easy_) curl_easy_cleanup(easy_);
  if (multi_) curl_multi_cleanup(multi_);
  if (header_list_) curl_slist_free_all(header_list_);
  // The proxy password was ours to hold; leave no copy of it in freed memory.
  std::fill(setup_.proxy_password.begin(), setup_.proxy_password.end(), '\0');
}

void Transfer::Configure() {
  CURL* e = easy_;
  curl_easy_setopt(e, CURLOPT_URL, setup_.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, (long)CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf_);
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  if (!setup_.agent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, setup_.agent.c_str());

  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);

  if (setup_.follow_redirects) {
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    // From a secure request only to secure places.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, setup_.secure ? "https" : "http,https");
  }

  // Certificates are always checked; a test's own authority is added through the setting.
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (const char* ca = std::getenv("VS_PLAT_CA_FILE"); ca && *ca) {
    curl_easy_setopt(e, CURLOPT_CAINFO, ca);
    curl_easy_setopt(e, CURLOPT_PROXY_CAINFO, ca);
    struct stat st;
    if (stat("/etc/ssl/certs", &st) == 0) curl_easy_setopt(e, CURLOPT_CAPATH, "/etc/ssl/certs");
  }

  switch (setup_.access_type) {
    case INTERNET_OPEN_TYPE_DIRECT:
      curl_easy_setopt(e, CURLOPT_PROXY, "");
      break;
    case INTERNET_OPEN_TYPE_PROXY:
      curl_easy_setopt(e, CURLOPT_PROXY, setup_.proxy.c_str());
      curl_easy_setopt(e, CURLOPT_NOPROXY, setup_.bypass.c_str());
      break;
    default:  // the system's configuration: libcurl reads http_proxy, https_proxy, no_proxy
      break;
  }
  if (!setup_.proxy_user.empty()) {
    curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, setup_.proxy_user.c_str());
    curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, setup_.proxy_password.c_str());
    curl_easy_setopt(e, CURLOPT_PROXYAUTH, (long)CURLAUTH_ANY);
  }
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  if (setup_.connect_ms != 0 && setup_.connect_ms != INFINITE)
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, plat::RealMs(setup_.connect_ms));

  // Only the headers the caller gave: libcurl's own Accept, Expect and form Content-Type go.
  bool has_content_type = false;
  for (const auto& h : setup_.headers) {
    if (StartsWithNoCase(h.data(), h.size(), "content-type:")) has_content_type = true;
    header_list_ = curl_slist_append(header_list_, h.c_str());
  }
  header_list_ = curl_slist_append(header_list_, "Accept:");
  header_list_ = curl_slist_append(header_list_, "Expect:");
  if (!has_content_type) header_list_ = curl_slist_append(header_list_, "Content-Type:");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, header_list_);

  if (setup_.verb == "GET" && !setup_.has_body) {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (setup_.verb == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    if (setup_.has_body || setup_.verb == "POST") {
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)setup_.body.size());
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, setup_.body.data());
    }
    if (setup_.verb != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, setup_.verb.c_str());
  }
}

bool Transfer::Start() {
  started_ = true;
  easy_ = curl_easy_init();
  multi_ = curl_multi_init();
  if (!easy_ || !multi_) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    done_ = true;
    return false;
  }
  Configure();
  curl_multi_add_handle(multi_, easy_);
  last_activity_ = GetTickCount();
  Pump([this] { return headers_done_ || Buffered() > 0; });
  if (killed_) return false;
  if (!headers_done_ && Buffered() == 0 && !(done_ && result_ == CURLE_OK)) {
    SetLastError(error_);
    return false;
  }
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status_);
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool Transfer::Read(char* out, size_t max, size_t* got) {
  *got = 0;
  if (!started_) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    return false;
  }
  for (;;) {
    if (Buffered() > 0 || max == 0) {
      size_t k = std::min(max, Buffered());
      std::memcpy(out, buf_.data() + rpos_, k);
      rpos_ += k;
      if (rpos_ == buf_.size()) {
        buf_.clear();
        rpos_ = 0;
      }
      *got = k;
      return true;
    }
    if (done_) {
      if (result_ == CURLE_OK) return true;
      SetLastError(error_);
      return false;
    }
    if (paused_) {
      paused_ = false;
      last_activity_ = GetTickCount();
      curl_easy_pause(easy_, CURLPAUSE_CONT);  // may hand over the held piece right here
      continue;
    }
    Pump([this] { return Buffered() > 0; });
    if (killed_) return false;
  }
}

template <class Ready>
void Transfer::Pump(Ready ready) {
  while (!done_ && !ready()) {
    int running = 0;
    if (curl_multi_perform(multi_, &running) != CURLM_OK) {
      Finish(CURLE_OUT_OF_MEMORY);
      break;
    }
    int queued = 0;
    while (CURLMsg* m = curl_multi_info_read(multi_, &queued))
      if (m->msg == CURLMSG_DONE) Finish(m->data.result);
    if (done_ || ready()) break;
    if (plat::CurrentThreadKilled()) {
      killed_ = true;
      Finish(CURLE_ABORTED_BY_CALLBACK);
      break;
    }
    if (setup_.idle_ms != 0 && setup_.idle_ms != INFINITE &&
        GetTickCount() - last_activity_ > setup_.idle_ms) {
      timed_out_ = true;
      Finish(CURLE_OPERATION_TIMEDOUT);
      break;
    }
    // libcurl's own next deadline, when sooner than the polling step: after a resume it asks to
    // be run again at once, and waiting the whole step there stalled every paused transfer.
    long wait = kPollMs;
    long due = -1;
    if (curl_multi_timeout(multi_, &due) == CURLM_OK && due >= 0 && due < wait) wait = due;
    if (wait > 0) curl_multi_poll(multi_, nullptr, 0, (int)wait, nullptr);
  }
}

void Transfer::Finish(CURLcode code) {
  if (done_) return;
  done_ = true;
  result_ = code;
  if (code == CURLE_OK) return;
  if (killed_) error_ = ERROR_INTERNET_OPERATION_CANCELLED;
  else if (timed_out_) error_ = ERROR_INTERNET_TIMEOUT;
  else error_ = MapCurlError(code, setup_.secure && code == CURLE_UNSUPPORTED_PROTOCOL);
}

size_t Transfer::OnBody(char* data, size_t size, size_t n, void* self) {
  auto* t = static_cast<Transfer*>(self);
  size_t len = size * n;
  if (t->Buffered() >= kHighWater) {
    t->paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  t->buf_.insert(t->buf_.end(), data, data + len);
  t->last_activity_ = GetTickCount();
  return len;
}

size_t Transfer::OnHeader(char* data, size_t size, size_t n, void* self) {
  auto* t = static_cast<Transfer*>(self);
  size_t len = size * n;
  t->last_activity_ = GetTickCount();
  if (StartsWithNoCase(data, len, "HTTP/")) {
    const char* sp = static_cast<const char*>(std::memchr(data, ' ', len));
    t->block_status_ = sp ? std::atoi(sp + 1) : 0;
    t->block_has_location_ = false;
    t->block_proxy_auth_ = false;
    t->block_content_length_ = -1;
  } else if (StartsWithNoCase(data, len, "content-length:")) {
    // Digits only, and no more than a 64-bit count holds; anything else is no length.
    std::string v(data + 15, len - 15);
    size_t b = v.find_first_not_of(" \t");
    size_t e = v.find_last_not_of(" \t\r\n");
    long long n = -1;
    if (b != std::string::npos && e >= b && e - b < 18 &&
        v.find_first_not_of("0123456789", b) > e)
      n = std::stoll(v.substr(b, e - b + 1));
    t->block_content_length_ = n;
  } else if (StartsWithNoCase(data, len, "location:")) {
    t->block_has_location_ = true;
  } else if (StartsWithNoCase(data, len, "proxy-authenticate:")) {
    t->block_proxy_auth_ = true;
  } else if ((len == 2 && data[0] == '\r' && data[1] == '\n') || (len == 1 && data[0] == '\n')) {
    // End of a header block: it is the final reply unless libcurl goes on to another request
    // (an interim 1xx, a redirect it follows, a proxy's challenge it answers).
    int s = t->block_status_;
    bool followed = t->setup_.follow_redirects && t->block_has_location_ && IsRedirect(s);
    bool answered = s == 407 && t->block_proxy_auth_ && !t->setup_.proxy_user.empty();
    if (s >= 200 && !followed && !answered) t->headers_done_ = true;
  }
  return len;
}

int Transfer::OnProgress(void* self, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(self);
  // A killed thread must not stay in a transfer: abort here, the layer's call throws on return.
  if (plat::CurrentThreadKilled()) {
    t->killed_ = true;
    return 1;
  }
  if (dlnow != t->last_dl_ || ulnow != t->last_ul_) {
    t->last_dl_ = dlnow;
    t->last_ul_ = ulnow;
    t->last_activity_ = GetTickCount();
  }
  return 0;
}

}  // namespace plat::inet
