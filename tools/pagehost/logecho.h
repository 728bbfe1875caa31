// pagehost -v: the control's debug log echoed as it grows. The control appends Shift-JIS lines
// to "RorAZevo.Log" in its WorkFolder; the echo reads what was added since its last look and
// writes it as UTF-8, one "log: " line each, so that the cause behind a panel message shows on
// the terminal rather than only in a file that the release uploads and empties.
//
//   LogEcho echo(std::cerr);
//   echo.Follow("/tmp/work/");   // the WorkFolder the page put
//   ...                          // the control logs
//   echo.Drain();                // after each statement, and while a statement waits
#pragma once

#include <sys/types.h>

#include <ostream>
#include <string>

namespace pagehost {

class LogEcho {
 public:
  explicit LogEcho(std::ostream& out) : out_(out) {}
  // Follows the log of the folder `work_folder` (used as the control uses it: a prefix of the
  // file name). An empty text stops the echo. Lines already in the file are not shown.
  void Follow(const std::string& work_folder);
  // Writes the whole lines added since the last call. A file that was moved aside or replaced
  // (rotation, the log upload) is read from its start.
  void Drain();

 private:
  std::ostream& out_;
  std::string path_;
  ino_t inode_ = 0;
  off_t offset_ = 0;
  std::string partial_;  // a line not yet ended
};

}  // namespace pagehost
