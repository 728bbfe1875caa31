// The objects behind HINTERNET handles: session, connection, request. A handle is a pointer into
// a table of live objects, so a stale or foreign handle is refused instead of followed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "wininet.h"

namespace plat::inet {

class Transfer;

enum class Kind { Session, Connection, Request };

struct InetObject {
  explicit InetObject(Kind k) : kind(k) {}
  virtual ~InetObject() = default;
  const Kind kind;
};

struct Timeouts {
  DWORD connect_ms = 60000;
  DWORD send_ms = 30000;
  DWORD receive_ms = 30000;
};

struct Session : InetObject {
  Session() : InetObject(Kind::Session) {}
  std::string agent;
  DWORD access_type = INTERNET_OPEN_TYPE_PRECONFIG;
  std::string proxy;   // "host:port", only for INTERNET_OPEN_TYPE_PROXY
  std::string bypass;  // hosts that skip the named proxy
  Timeouts timeouts;
};

struct Connection : InetObject {
  Connection() : InetObject(Kind::Connection) {}
  std::shared_ptr<Session> session;
  std::string server;
  INTERNET_PORT port = 0;
  Timeouts timeouts;  // copied from the session when made, then its own
};

struct Request : InetObject {
  Request();
  ~Request() override;
  std::shared_ptr<Connection> connection;
  std::string verb;
  std::string object;
  DWORD flags = 0;
  Timeouts timeouts;
  std::vector<std::string> extra_headers;  // from the referrer and accept types
  std::string proxy_user;
  std::string proxy_password;
  std::unique_ptr<Transfer> transfer;  // made by the send
};

// Registers an object and returns its handle.
HINTERNET AddHandle(std::shared_ptr<InetObject> obj);
// The live object behind a handle, or null (with ERROR_INVALID_HANDLE set).
std::shared_ptr<InetObject> LookupHandle(HINTERNET h);
// Removes the handle; false when it was not one.
bool RemoveHandle(HINTERNET h);

template <class T>
std::shared_ptr<T> Lookup(HINTERNET h, Kind kind) {
  auto obj = LookupHandle(h);
  if (!obj) return nullptr;
  if (obj->kind != kind) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  return std::static_pointer_cast<T>(obj);
}

}  // namespace plat::inet
