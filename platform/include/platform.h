// What the platform layer offers beyond the Windows names: the parts that tests, tools and the
// layer's own facilities need (the clock's speed, the root folder, killed threads).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "wintypes.h"

namespace plat {

namespace detail {
struct ThreadState;
}

// Thrown inside a thread that TerminateThread marked killed, at its next wait in the layer.
// Only the layer's thread start catches it; the system's code never does.
struct ThreadKilled {};

// True when the calling thread has been marked killed (for callbacks that cannot throw, such as
// libcurl's progress function: they abort and the layer's call throws when it returns).
bool CurrentThreadKilled();
// Throws ThreadKilled when the calling thread has been marked killed.
void CheckKilled();

// A blocking call of the calling thread that other threads can end: Ended() reads true once
// TerminateThread has marked the thread killed, or (for a `cancellable` call) CancelSynchronousIo
// has cancelled the thread's pending I/O, while the object lived. A call made within another
// call of the same thread is part of it: it ends as the outer call does. It serves a facility
// whose waits happen inside a library that looks at neither (libcups): a watchdog thread reads
// Ended() and cuts the call's connection. Made and destroyed on the calling thread; Ended() may
// be read on any thread while the object lives. A thread that the layer did not start is never
// ended.
class SynchronousIo {
 public:
  explicit SynchronousIo(bool cancellable = true);
  ~SynchronousIo();
  SynchronousIo(const SynchronousIo&) = delete;
  SynchronousIo& operator=(const SynchronousIo&) = delete;
  bool Ended() const;
  bool Killed() const;

 private:
  std::shared_ptr<detail::ThreadState> thread_;
  bool cancellable_ = false;
  bool outer_ = false;
  uint32_t cancels_ = 0;
};

// The layer's clock: GetTickCount and Sleep run `factor` times faster than real time.
// Starts from the environment setting VS_PLAT_CLOCK_FACTOR (default 1).
void SetClockFactor(double factor);
double ClockFactor();
// `layer_ms` of the layer's clock as real milliseconds (at least 1), for the timers of a library
// that keeps real time (libcurl, libcups), so that its time-outs follow the layer's clock.
long RealMs(DWORD layer_ms);

// Local time seen by GetLocalTime/GetSystemTime: a fixed UTC instant for tests, or the real
// clock again when `utc` is null. `utc_offset_minutes` sets the local zone while fixed.
void SetFixedTime(const SYSTEMTIME* utc, int utc_offset_minutes);

// The per-user folder that holds the layer's registry, key containers, printers and lock files:
// VS_PLAT_ROOT when set (read at every call, so a test may switch it), else $HOME/.vsplat.
// Created on first use.
std::string RootFolder();
// Prefix of the layer's named objects in the system (VS_PLAT_NAME_PREFIX, default "vsplat"),
// so that tests running side by side do not meet.
std::string NamePrefix();

// File names. The system's narrow paths are text in the ANSI code page (932); the file system
// names files by the same characters in UTF-8. Both conversions are exact or give nothing: a
// code-page text that is no valid text, a name that is no UTF-8, or one with a character that
// the code page lacks (U+301C, an emoji, U+00A5) is never handed on with "?" in its place.
// '/' separates folders in both forms; a 0x5C trail byte stays part of its character.
//   std::optional<std::string> disk = plat::AnsiToFsName(ansiPath);   // then open(disk->c_str())
//   if (auto ansi = plat::FsNameToAnsi(entry)) { /* a name the system can address */ }
std::optional<std::string> AnsiToFsName(std::string_view ansi);
std::optional<std::string> FsNameToAnsi(std::string_view fs);

// Security attributes that make CreateFileA/CreateDirectoryA create the file or folder for
// its owner alone (mode 0600 / 0700), as a descriptor granting only the owner would on Windows.
LPSECURITY_ATTRIBUTES OwnerOnlySecurity();

}  // namespace plat
