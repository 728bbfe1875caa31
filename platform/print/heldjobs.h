// Internal to the CUPS back end: the record of the held jobs it made, kept where the next
// process of the same user finds them.
//
// A document goes to CUPS held and is released once the server took it whole. A process that
// ends in between (killed, or stalled until it is ended) would leave a held job behind for good,
// counting against the server's limit of jobs. So each try is written down before its request
// goes out, and struck off once its job is released or cancelled, or was never made; what a
// process leaves is taken over by the first call of a later process that reaches the same
// server (heldjobs::Adopt), which settles it.
//
//   HeldJob held{server, queue, heldjobs::NewMark(), title};
//   heldjobs::Add(held);            // before the Print-Job goes out, with held.mark in it
//   held.id = id; heldjobs::Update(held);
//   heldjobs::Remove(held.mark);    // released, cancelled, or never made
#pragma once

#include <string>
#include <vector>

namespace plat::print {

struct HeldJob {
  std::string server;  // as CurrentServer() names it
  std::string queue;
  // The try's own mark, sent as the Print-Job's "document-name" (the server keeps it as the job's
  // "document-name-supplied"): it finds the job when its id was lost, and tells it from a job
  // that a restarted server gave the same id.
  std::string mark;
  std::string title;     // the job's name
  int id = 0;            // 0 until the server answered the Print-Job
  bool release = false;  // reported printed: released, should it still be held
};

namespace heldjobs {

// A mark no other try carries.
std::string NewMark();

// The record file lives under the layer's root folder, private to the user; each change is made
// under a lock that every process of the user takes, and written whole before it replaces the
// file, so that a process killed while it writes loses nothing. A record that cannot be written
// is named on standard error; printing goes on.
void Add(const HeldJob& job);
void Update(const HeldJob& job);  // found by its mark
void Remove(const std::string& mark);

// The jobs of `server` whose process has ended, from now on this process's.
std::vector<HeldJob> Adopt(const std::string& server);

}  // namespace heldjobs

}  // namespace plat::print
