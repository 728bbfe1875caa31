/*
 * Tails the control's log file by inode and byte offset. Follow records where the file ends now,
 * and each Drain reads everything appended since then, splits it into lines and writes each
 * finished line converted from code page 932.
 */
#include "logecho.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "comobj.h"
#include "windows.h"

namespace pagehost {

namespace {

// Shift-JIS (code page 932) to UTF-8; bytes that are no character come out as U+FFFD.
std::string SjisToUtf8(const std::string& text) {
  if (text.empty()) return text;
  int n = MultiByteToWideChar(932, 0, text.data(), int(text.size()), nullptr, 0);
  if (n <= 0) return text;
  std::u16string wide(size_t(n), u'\0');
  MultiByteToWideChar(932, 0, text.data(), int(text.size()), reinterpret_cast<LPWSTR>(wide.data()), n);
  return plat::Utf16ToUtf8(wide);
}

}  // namespace

void LogEcho::Follow(const std::string& work_folder) {
  // The folder is a plain prefix of the file name, so it needs its trailing separator.
  path_ = work_folder.empty() ? "" : work_folder + "RorAZevo.Log";
  partial_.clear();
  struct stat st;
  if (!path_.empty() && stat(path_.c_str(), &st) == 0) {
    inode_ = st.st_ino;
    offset_ = st.st_size;
  } else {
    inode_ = 0;
    offset_ = 0;
  }
}

void LogEcho::Drain() {
  if (path_.empty()) return;
  int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;  // not written yet, or moved away: the next file starts from 0
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return;
  }
  // A new inode, or a file shorter than the offset, means a different file. It is read from its
  // start, and any pending partial line is dropped.
  if (st.st_ino != inode_ || st.st_size < offset_) {
    inode_ = st.st_ino;
    offset_ = 0;
    partial_.clear();
  }
  char buf[8192];
  ssize_t n;
  while ((n = pread(fd, buf, sizeof buf, offset_)) > 0) {
    offset_ += n;
    partial_.append(buf, size_t(n));
  }
  close(fd);
  size_t start = 0, end;
  while ((end = partial_.find('\n', start)) != std::string::npos) {
    std::string line = partial_.substr(start, end - start);
    // A CRLF line ending loses its carriage return as well.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out_ << "log: " << SjisToUtf8(line) << '\n';
    start = end + 1;
  }
  // Only the unfinished tail stays, for the next Drain to complete.
  partial_.erase(0, start);
  out_.flush();
}

}  // namespace pagehost
