// Requests: opening, sending, the status query and reading the body.
#include <algorithm>
#include <cstring>

#include "inetobjects.h"
#include "platform.h"
#include "transfer.h"

using namespace plat::inet;

namespace plat::inet {
// Implements the request handle's life: opening checks and stores the verb, object and header
// lines; sending builds a TransferSetup from the request, its connection and its session, makes
// the request's one Transfer and starts it; the status query and body reads then work through that
// transfer. Calls must come in that order: a query or read before the send, or a second send,
// fails with ERROR_INTERNET_INCORRECT_HANDLE_STATE. Every call finds its object through the handle
// table, so a closed or wrong-kind handle is refused.
Request::Request() : InetObject(Kind::Request) {}
Request::~Request() = default;
}  // namespace plat::inet

namespace {

// Bytes that would end or split the request line.
bool ValidObjectName(const std::string& s) {
  // Control bytes, space and DEL are refused; bytes 0x80 and up pass.
  for (unsigned char c : s)
    if (c <= 0x20 || c == 0x7F) return false;
  return true;
}

// Stricter than the object check: it also refuses empty text and bytes 0x7F and up.
bool ValidToken(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (c <= 0x20 || c >= 0x7F) return false;
  return true;
}

// The caller's extra header lines; a line with a stray CR or LF inside is dropped, not sent.
std::vector<std::string> SplitHeaders(LPCSTR headers, DWORD length) {
  std::vector<std::string> out;
  if (!headers) return out;
  // A length of -1 means the text ends at its zero byte; any other length is also cut short by an
  // earlier zero byte.
  size_t n = length == static_cast<DWORD>(-1) ? std::strlen(headers) : strnlen(headers, length);
  std::string all(headers, n);
  size_t pos = 0;
  // "<=" lets a last line without a newline through; an empty input yields one empty line, which
  // is dropped.
  while (pos <= all.size()) {
    size_t nl = all.find('\n', pos);
    std::string line = all.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    // Drops the CR of a CRLF ending; only a CR left inside the line gets the line dropped.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.find('\r') == std::string::npos && line.find(':') != std::string::npos)
      out.push_back(line);
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return out;
}

// Answers 0 when receive is 0 or INFINITE, otherwise the larger of the two finite limits: receive
// 30000 with send 60000 gives 60000.
DWORD IdleLimit(const Timeouts& t) {
  if (t.receive_ms == 0 || t.receive_ms == INFINITE) return 0;
  if (t.send_ms == 0 || t.send_ms == INFINITE) return t.receive_ms;
  return std::max(t.receive_ms, t.send_ms);
}

}  // namespace

HINTERNET HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR object, LPCSTR version,
                           LPCSTR referrer, LPCSTR* accept_types, DWORD flags, DWORD_PTR context) {
  auto c = Lookup<Connection>(connection, Kind::Connection);
  if (!c) return nullptr;
  auto r = std::make_shared<Request>();
  r->verb = verb && *verb ? verb : "GET";
  r->object = object && *object ? object : "/";
  // "index.html" becomes "/index.html".
  if (r->object[0] != '/') r->object.insert(r->object.begin(), '/');
  if (!ValidToken(r->verb) || !ValidObjectName(r->object)) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return nullptr;
  }
  r->connection = c;
  r->flags = flags;
  // The request takes its own copy of the connection's timeouts at open.
  r->timeouts = c->timeouts;
  // Referrer and accept types become ordinary header lines of the send.
  if (referrer && *referrer && ValidObjectName(referrer))
    r->extra_headers.push_back(std::string("Referer: ") + referrer);
  std::string accept;
  // Accept types that fail the token check are skipped; the rest join into one line, as "Accept:
  // text/html, image/png".
  for (LPCSTR* a = accept_types; a && *a; ++a) {
    if (!ValidToken(*a)) continue;
    accept += (accept.empty() ? "" : ", ") + std::string(*a);
  }
  if (!accept.empty()) r->extra_headers.push_back("Accept: " + accept);
  SetLastError(ERROR_SUCCESS);
  return AddHandle(r);
}

BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headers_length, LPVOID optional,
                      DWORD optional_length) {
  auto r = Lookup<Request>(request, Kind::Request);
  if (!r) return FALSE;
  if (r->transfer) {  // one exchange per request handle
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    return FALSE;
  }
  const Connection& c = *r->connection;
  const Session& s = *c.session;

  TransferSetup setup;
  setup.secure = (r->flags & INTERNET_FLAG_SECURE) != 0;
  // Port 0 on the connection means the scheme's default, chosen by the secure flag.
  INTERNET_PORT port = c.port != 0 ? c.port
                                   : (setup.secure ? INTERNET_DEFAULT_HTTPS_PORT
                                                   : INTERNET_DEFAULT_HTTP_PORT);
  // A host with a colon and no bracket is an address literal and is bracketed: "::1" becomes
  // "[::1]:80".
  std::string host = c.server.find(':') != std::string::npos && c.server[0] != '['
                         ? "[" + c.server + "]"
                         : c.server;
  setup.url = std::string(setup.secure ? "https://" : "http://") + host + ":" +
              std::to_string(port) + r->object;
  setup.verb = r->verb;
  setup.follow_redirects = (r->flags & INTERNET_FLAG_NO_AUTO_REDIRECT) == 0;
  setup.agent = s.agent;
  setup.access_type = s.access_type;
  setup.proxy = s.proxy;
  setup.bypass = s.bypass;
  setup.proxy_user = r->proxy_user;
  setup.proxy_password = r->proxy_password;
  setup.connect_ms = r->timeouts.connect_ms;
  setup.idle_ms = IdleLimit(r->timeouts);
  // The request's own lines go first, then the caller's lines for this send.
  setup.headers = r->extra_headers;
  for (auto& h : SplitHeaders(headers, headers_length)) setup.headers.push_back(std::move(h));
  // A body is sent only when both the pointer and the length are given.
  if (optional && optional_length > 0) {
    setup.has_body = true;
    setup.body.assign(static_cast<const char*>(optional), optional_length);
  }

  // The transfer is stored before it starts, so even a failed send leaves the handle used and a
  // second send is refused.
  r->transfer = std::make_unique<Transfer>(std::move(setup));
  bool ok = r->transfer->Start();
  if (r->transfer->Killed()) plat::CheckKilled();
  return ok ? TRUE : FALSE;
}

BOOL HttpQueryInfoA(HINTERNET request, DWORD info_level, LPVOID buffer, LPDWORD buffer_length,
                    LPDWORD index) {
  auto r = Lookup<Request>(request, Kind::Request);
  if (!r) return FALSE;
  if (!r->transfer) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    return FALSE;
  }
  if (!buffer_length) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The low 16 bits choose the item; the upper bits carry flags such as the number form.
  DWORD level = info_level & 0xFFFF;
  bool number = (info_level & HTTP_QUERY_FLAG_NUMBER) != 0;
  // The status line and the length are there once; a second index finds nothing, as with
  // WinInet. A reply without a length has none to find.
  long long value = level == HTTP_QUERY_STATUS_CODE      ? r->transfer->Status()
                    : level == HTTP_QUERY_CONTENT_LENGTH ? r->transfer->ContentLength()
                                                         : -1;
  if (value < 0 || (index && *index != 0) ||
      (number && value > 0xFFFFFFFFll)) {  // a length past 32 bits has no number form
    SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
    return FALSE;
  }
  if (number) {
    if (!buffer || *buffer_length < sizeof(DWORD)) {
      *buffer_length = sizeof(DWORD);
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    DWORD v = static_cast<DWORD>(value);
    std::memcpy(buffer, &v, sizeof v);
    *buffer_length = sizeof v;
  } else {
    std::string text = std::to_string(value);
    // The text form needs room for its zero: status 200 needs 4 bytes, and the length returned on
    // success is 3.
    if (!buffer || *buffer_length < text.size() + 1) {
      *buffer_length = static_cast<DWORD>(text.size() + 1);
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *buffer_length = static_cast<DWORD>(text.size());
  }
  // The index moves past the one entry, so calling again with it finds nothing.
  if (index) *index += 1;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL InternetReadFile(HINTERNET request, LPVOID buffer, DWORD to_read, LPDWORD read) {
  // Cleared first, so every failure reports zero bytes read.
  if (read) *read = 0;
  auto r = Lookup<Request>(request, Kind::Request);
  if (!r) return FALSE;
  if (!r->transfer) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    return FALSE;
  }
  if (!buffer || !read) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  size_t got = 0;
  bool ok = r->transfer->Read(static_cast<char*>(buffer), to_read, &got);
  if (r->transfer->Killed()) plat::CheckKilled();
  *read = static_cast<DWORD>(got);
  return ok ? TRUE : FALSE;
}
