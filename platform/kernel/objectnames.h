// Named objects shared by the processes of one user: how a name becomes a file name, and how
// the processes agree whether an object exists.
//
// Each named object has a presence file under RootFolder()/locks. Every process that has a
// handle to the object holds a shared flock on that file; the object exists while anybody
// holds one, and the kernel drops a dead process's lock by itself, so a crash never leaves an
// object behind. Deciding "new or existing" (an exclusive try-lock, then a shared lock) and
// leaving an object are done under one guard lock, so two processes never decide at once.
// Presence files are never deleted: removing a file that another process is about to lock
// would let two processes lock different files of the same name.
#pragma once

#include <string>
#include <string_view>

namespace plat::detail {

// A file-name-safe form of an outside name: letters, digits, '_' and '-' kept, every other byte
// as %XX; a long name keeps its beginning and ends with a hash of the whole.
std::string EncodeObjectName(std::string_view name);

// Holds the guard lock (exclusive flock on RootFolder()/locks/guard) for its lifetime.
class ObjectGuard {
 public:
  ObjectGuard();
  ~ObjectGuard();
  ObjectGuard(const ObjectGuard&) = delete;
  ObjectGuard& operator=(const ObjectGuard&) = delete;
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// This process's presence on one named object (call Join and Leave under the guard).
class Presence {
 public:
  Presence() = default;
  ~Presence();
  Presence(const Presence&) = delete;
  Presence& operator=(const Presence&) = delete;

  // Opens the presence file `file_name` (already encoded) and takes a shared lock. Returns
  // false (errno set) when the file cannot be opened; else `existed` tells whether another
  // handle anywhere held the object.
  bool Join(const std::string& file_name, bool& existed);
  // Drops this process's lock. Returns true when nobody else holds the object any more.
  bool Leave();

  // A small value kept in the presence file for processes that join later.
  void Store(long value);
  bool Load(long& value) const;

 private:
  int fd_ = -1;
};

}  // namespace plat::detail
