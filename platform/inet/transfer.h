// One HTTP exchange over libcurl, driven step by step from the calling thread: Start() runs it
// until the final reply's headers are in, Read() until the asked bytes are there. The body is
// held in a bounded buffer; libcurl is paused while the caller has not taken enough of it.
#pragma once

#include <curl/curl.h>

#include <string>
#include <vector>

#include "wininet.h"

namespace plat::inet {

void GlobalInit();
// WinInet's error code for a failed libcurl transfer.
DWORD MapCurlError(CURLcode code, bool secure_redirect_refused);

struct TransferSetup {
  std::string url;
  std::string verb;
  bool secure = false;
  bool follow_redirects = true;
  std::string agent;
  DWORD access_type = INTERNET_OPEN_TYPE_PRECONFIG;
  std::string proxy;
  std::string bypass;
  std::string proxy_user;
  std::string proxy_password;
  DWORD connect_ms = 0;  // 0: no limit
  DWORD idle_ms = 0;     // longest time without a byte moving; 0: no limit
  std::vector<std::string> headers;
  bool has_body = false;
  std::string body;
};

class Transfer {
 public:
  explicit Transfer(TransferSetup setup);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Sends the request and waits for the final reply's headers. false: GetLastError tells why.
  bool Start();
  // Status code of the final reply (after a successful Start).
  long Status() const { return status_; }
  // The final reply's Content-Length, -1 when it gave none (or none that is a number).
  long long ContentLength() const { return block_content_length_; }
  // Up to `max` body bytes into `out`; `*got` 0 with true is the end of the body.
  bool Read(char* out, size_t max, size_t* got);
  // The calling thread was marked killed during the last step.
  bool Killed() const { return killed_; }

 private:
  static size_t OnBody(char* data, size_t size, size_t n, void* self);
  static size_t OnHeader(char* data, size_t size, size_t n, void* self);
  static int OnProgress(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                        curl_off_t ulnow);
  void Configure();
  // Drives libcurl until `ready()` or the end of the transfer.
  template <class Ready>
  void Pump(Ready ready);
  void Finish(CURLcode code);
  size_t Buffered() const { return buf_.size() - rpos_; }

  TransferSetup setup_;
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* header_list_ = nullptr;
  char errbuf_[CURL_ERROR_SIZE] = {};

  std::vector<char> buf_;
  size_t rpos_ = 0;
  bool paused_ = false;
  bool started_ = false;
  bool done_ = false;
  CURLcode result_ = CURLE_OK;
  DWORD error_ = 0;
  bool killed_ = false;
  bool timed_out_ = false;

  // Header blocks as they arrive: the last one that is not followed by another is final.
  int block_status_ = 0;
  bool block_has_location_ = false;
  bool block_proxy_auth_ = false;
  long long block_content_length_ = -1;
  bool headers_done_ = false;
  long status_ = 0;

  DWORD last_activity_ = 0;  // layer clock, for the idle limit
  curl_off_t last_dl_ = 0;
  curl_off_t last_ul_ = 0;
};

}  // namespace plat::inet
