// Sessions, connections, options and closing.
#include <cstring>

#include "inetobjects.h"
#include "transfer.h"

using namespace plat::inet;

namespace {

// A null pointer becomes an empty string, so a missing argument fails the same emptiness checks as
// "" does (the proxy test in InternetOpenA, the name test in InternetConnectA).
std::string Text(LPCSTR s) { return s ? std::string(s) : std::string(); }

// A server name goes into a URL between "//" and the port: anything that could end the host
// part there (or a byte outside printable ASCII) would send the request somewhere else.
bool ValidServerName(const std::string& s) {
  // An empty name is rejected, and so is any name longer than 1023 bytes.
  if (s.empty() || s.size() > 1023) return false;
  for (unsigned char c : s) {
    if (c <= 0x20 || c >= 0x7F) return false;
    // The byte c is never 0 at this point because the line above rejects it, so strchr cannot
    // match the list's terminating NUL.
    if (std::strchr("/\\?#@%", c)) return false;
  }
  return true;
}

// Sessions, connections and requests each carry their own timeouts; any other kind gives nullptr.
Timeouts* TimeoutsOf(const std::shared_ptr<InetObject>& obj) {
  switch (obj->kind) {
    case Kind::Session: return &static_cast<Session*>(obj.get())->timeouts;
    case Kind::Connection: return &static_cast<Connection*>(obj.get())->timeouts;
    case Kind::Request: return &static_cast<Request*>(obj.get())->timeouts;
  }
  return nullptr;
}

}  // namespace

// Every check runs before GlobalInit, so a rejected call creates no handle; the proxy and bypass
// strings are kept only for INTERNET_OPEN_TYPE_PROXY and are ignored for the other two types.
HINTERNET InternetOpenA(LPCSTR agent, DWORD access_type, LPCSTR proxy, LPCSTR proxy_bypass,
                        DWORD flags) {
  if (flags != 0) {  // asynchronous and offline use are not offered
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (access_type != INTERNET_OPEN_TYPE_PRECONFIG && access_type != INTERNET_OPEN_TYPE_DIRECT &&
      access_type != INTERNET_OPEN_TYPE_PROXY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (access_type == INTERNET_OPEN_TYPE_PROXY && Text(proxy).empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GlobalInit();
  auto s = std::make_shared<Session>();
  s->agent = Text(agent);
  s->access_type = access_type;
  if (access_type == INTERNET_OPEN_TYPE_PROXY) {
    s->proxy = Text(proxy);
    s->bypass = Text(proxy_bypass);
  }
  SetLastError(ERROR_SUCCESS);
  return AddHandle(std::move(s));
}

BOOL InternetSetOptionA(HINTERNET h, DWORD option, LPVOID buffer, DWORD length) {
  auto obj = LookupHandle(h);
  if (!obj) return FALSE;
  switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT:
    case INTERNET_OPTION_SEND_TIMEOUT:
    case INTERNET_OPTION_RECEIVE_TIMEOUT:
    case INTERNET_OPTION_DATA_SEND_TIMEOUT:
    case INTERNET_OPTION_DATA_RECEIVE_TIMEOUT: {
      // Only the first sizeof(DWORD) bytes are read, and any extra length is ignored; memcpy copes
      // with a buffer that may not be aligned.
      if (!buffer || length < sizeof(DWORD)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
      }
      DWORD ms;
      std::memcpy(&ms, buffer, sizeof ms);
      Timeouts* t = TimeoutsOf(obj);
      // The send options (plain and DATA_) set send_ms, and the receive options set receive_ms.
      // Connections copy a session's timeouts when they are created, so a change here reaches only
      // later connections.
      if (option == INTERNET_OPTION_CONNECT_TIMEOUT) t->connect_ms = ms;
      else if (option == INTERNET_OPTION_SEND_TIMEOUT || option == INTERNET_OPTION_DATA_SEND_TIMEOUT)
        t->send_ms = ms;
      else t->receive_ms = ms;
      return TRUE;
    }
    case INTERNET_OPTION_PROXY_USERNAME:
    case INTERNET_OPTION_PROXY_PASSWORD: {
      // Proxy credentials are stored per request; setting them on a session or connection handle
      // fails.
      if (obj->kind != Kind::Request) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return FALSE;
      }
      // For example, length 5 over "bob\0x" stores "bob", while a null buffer stores an empty
      // string.
      auto* r = static_cast<Request*>(obj.get());
      // The length counts the NUL when there is one; the text ends at the first NUL either way.
      std::string v = buffer ? std::string(static_cast<const char*>(buffer),
                                           strnlen(static_cast<const char*>(buffer), length))
                             : std::string();
      (option == INTERNET_OPTION_PROXY_USERNAME ? r->proxy_user : r->proxy_password) = v;
      return TRUE;
    }
    default:
      SetLastError(ERROR_INTERNET_INVALID_OPTION);
      return FALSE;
  }
}

// Only INTERNET_SERVICE_HTTP is accepted; user, password, flags and context are not stored, and
// the port is kept as given.
HINTERNET InternetConnectA(HINTERNET session, LPCSTR server, INTERNET_PORT port, LPCSTR user,
                           LPCSTR password, DWORD service, DWORD flags, DWORD_PTR context) {
  auto s = Lookup<Session>(session, Kind::Session);
  if (!s) return nullptr;
  if (service != INTERNET_SERVICE_HTTP) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string name = Text(server);
  if (!ValidServerName(name)) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return nullptr;
  }
  auto c = std::make_shared<Connection>();
  c->session = s;
  c->server = name;
  c->port = port;
  // This is a snapshot of the session's timeouts; later InternetSetOptionA calls on the session do
  // not reach this connection.
  c->timeouts = s->timeouts;
  SetLastError(ERROR_SUCCESS);
  return AddHandle(std::move(c));
}

BOOL InternetCloseHandle(HINTERNET h) {
  // RemoveHandle returning false is reported as an invalid handle, whatever the kind of object.
  if (!RemoveHandle(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
