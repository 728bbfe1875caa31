// InternetCrackUrlA: scheme "://" [user[:password]@] host [":" port] [path] [?query|#fragment].
#include <cctype>
#include <cstring>
#include <string_view>

#include "windows.h"
#include "wininet.h"

namespace {

// Splits a URL into scheme, host, port, user, password, path and extra info, and copies each part
// out the way its length/buffer pair in URL_COMPONENTSA asks. The scheme is checked by hand,
// looked up without regard to case for its kind and default port, and the rest is cut with string
// views into the input text. The structure's parts are written only when the whole URL parses; a
// part that does not fit makes the call fail after every length has been reported.
struct SchemeInfo {
  std::string_view name;
  INTERNET_SCHEME scheme;
  INTERNET_PORT port;
};

// A scheme missing from this table still parses, with kind INTERNET_SCHEME_UNKNOWN and an invalid
// port unless the URL names a port.
constexpr SchemeInfo kSchemes[] = {
    {"http", INTERNET_SCHEME_HTTP, INTERNET_DEFAULT_HTTP_PORT},
    {"https", INTERNET_SCHEME_HTTPS, INTERNET_DEFAULT_HTTPS_PORT},
    {"ftp", INTERNET_SCHEME_FTP, INTERNET_DEFAULT_FTP_PORT},
    {"gopher", INTERNET_SCHEME_GOPHER, INTERNET_DEFAULT_GOPHER_PORT},
    {"file", INTERNET_SCHEME_FILE, INTERNET_INVALID_PORT_NUMBER},
    {"news", INTERNET_SCHEME_NEWS, INTERNET_INVALID_PORT_NUMBER},
    {"mailto", INTERNET_SCHEME_MAILTO, INTERNET_INVALID_PORT_NUMBER},
    {"socks", INTERNET_SCHEME_SOCKS, INTERNET_DEFAULT_SOCKS_PORT},
    {"javascript", INTERNET_SCHEME_JAVASCRIPT, INTERNET_INVALID_PORT_NUMBER},
    {"vbscript", INTERNET_SCHEME_VBSCRIPT, INTERNET_INVALID_PORT_NUMBER},
    {"res", INTERNET_SCHEME_RES, INTERNET_INVALID_PORT_NUMBER},
};

// Equal only when the lengths match and every byte matches after tolower.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Hands one part to the caller as the length/buffer pair asks; false when it does not fit.
bool Deliver(std::string_view part, LPSTR& buf, DWORD& len) {
  // A zero length means the caller does not want this part; nothing is written.
  if (len == 0) return true;
  // A null buffer asks for a pointer into the caller's URL text itself, with the length and no
  // terminating zero.
  if (buf == nullptr) {
    buf = const_cast<LPSTR>(part.data());
    len = static_cast<DWORD>(part.size());
    return true;
  }
  // The copy needs room for a terminating zero: a 7-byte host needs len 8; a smaller len is set to
  // 8 and the part fails.
  if (part.size() + 1 > len) {
    len = static_cast<DWORD>(part.size() + 1);
    return false;
  }
  if (!part.empty()) memcpy(buf, part.data(), part.size());
  buf[part.size()] = '\0';
  // On success the length counts the bytes without the terminating zero.
  len = static_cast<DWORD>(part.size());
  return true;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

BOOL InternetCrackUrlA(LPCSTR url, DWORD url_length, DWORD, LPURL_COMPONENTSA parts) {
  if (!url || !parts || parts->dwStructSize < sizeof(URL_COMPONENTSA))
    return Fail(ERROR_INVALID_PARAMETER);
  // A url_length of 0 means the text ends at its first zero byte.
  std::string_view text(url, url_length ? url_length : strlen(url));

  // Scheme: letters, digits, '+', '-', '.', starting with a letter, ended by "://".
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
    return Fail(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
  std::string_view scheme = text.substr(0, colon);
  for (char c : scheme)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return Fail(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
  // The colon must start "://", so "mailto:x" is refused as an unrecognized scheme.
  if (text.substr(colon, 3) != "://") return Fail(ERROR_INTERNET_UNRECOGNIZED_SCHEME);

  INTERNET_SCHEME kind = INTERNET_SCHEME_UNKNOWN;
  INTERNET_PORT port = INTERNET_INVALID_PORT_NUMBER;
  for (const auto& s : kSchemes)
    if (EqualNoCase(s.name, scheme)) {
      kind = s.scheme;
      port = s.port;
    }

  // The authority runs up to the first '/', '?' or '#'; everything from there on is the tail.
  std::string_view rest = text.substr(colon + 3);
  size_t auth_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, auth_end);
  std::string_view tail = auth_end == std::string_view::npos ? std::string_view() : rest.substr(auth_end);

  std::string_view user, password;
  // The last '@' splits user info from the host, and the first ':' splits user from password:
  // "a:b@c@h" gives user "a", password "b@c", host "h".
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    std::string_view info = authority.substr(0, at);
    authority = authority.substr(at + 1);
    size_t c = info.find(':');
    user = info.substr(0, c);
    if (c != std::string_view::npos) password = info.substr(c + 1);
  }

  std::string_view host = authority, port_text;
  // A bracketed host keeps its brackets, so the colons inside an address literal are not taken for
  // a port.
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return Fail(ERROR_INTERNET_INVALID_URL);
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return Fail(ERROR_INTERNET_INVALID_URL);
      port_text = after.substr(1);
    }
  } else if (size_t c = authority.rfind(':'); c != std::string_view::npos) {
    host = authority.substr(0, c);
    port_text = authority.substr(c + 1);
  }
  // "host:" leaves an empty port text, and the scheme's default port stands.
  if (!port_text.empty()) {
    unsigned long value = 0;
    for (char c : port_text) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return Fail(ERROR_INTERNET_INVALID_URL);
      value = value * 10 + static_cast<unsigned>(c - '0');
      // Checking after each digit keeps the value from growing past 65535: "65536" fails at its
      // last digit.
      if (value > 65535) return Fail(ERROR_INTERNET_INVALID_URL);
    }
    port = static_cast<INTERNET_PORT>(value);
  }

  size_t extra_at = tail.find_first_of("?#");
  std::string_view path = tail.substr(0, extra_at);
  // The extra info keeps its leading '?' or '#'.
  std::string_view extra = extra_at == std::string_view::npos ? std::string_view() : tail.substr(extra_at);

  // Each part is delivered even after one has failed, because the call puts Deliver before "&&
  // ok"; the caller thus learns every size it needs in one call.
  bool ok = Deliver(scheme, parts->lpszScheme, parts->dwSchemeLength);
  ok = Deliver(host, parts->lpszHostName, parts->dwHostNameLength) && ok;
  ok = Deliver(user, parts->lpszUserName, parts->dwUserNameLength) && ok;
  ok = Deliver(password, parts->lpszPassword, parts->dwPasswordLength) && ok;
  ok = Deliver(path, parts->lpszUrlPath, parts->dwUrlPathLength) && ok;
  ok = Deliver(extra, parts->lpszExtraInfo, parts->dwExtraInfoLength) && ok;
  if (!ok) return Fail(ERROR_INSUFFICIENT_BUFFER);
  // The scheme kind and port are set only on success.
  parts->nScheme = kind;
  parts->nPort = port;
  return TRUE;
}
