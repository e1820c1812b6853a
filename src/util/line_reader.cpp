#include "util/line_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace punchvane {

namespace {

// readLineFile's text: the system's reason for `error` after the file name.
std::runtime_error openError(const std::string& path, int error = errno) {
  return std::runtime_error("Unable to open file \"" + path + "\": " + std::strerror(error));
}

}  // namespace

LineReader::LineReader(const std::string& path, size_t bufferSize)
    : path_(path), buffer_(bufferSize == 0 ? 1 : bufferSize) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw openError(path);
}

LineReader::~LineReader() { ::close(fd_); }

bool LineReader::fill() {
  if (atEnd_) return false;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw openError(path_);
    }
    begin_ = 0;
    end_ = static_cast<size_t>(n);
    if (n == 0) atEnd_ = true;
    return n > 0;
  }
}

bool LineReader::next(std::string& line) {
  line.clear();
  bool any = false;  // whether this line has begun: a byte of it, or its line end, was seen
  for (;;) {
    if (begin_ == end_ && !fill()) return any;
    if (afterCr_) {
      afterCr_ = false;
      if (buffer_[begin_] == '\n') {
        ++begin_;
        continue;
      }
    }
    const char* const start = buffer_.data() + begin_;
    const char* const stop = buffer_.data() + end_;
    const char* p = start;
    while (p != stop && *p != '\r' && *p != '\n') ++p;
    line.append(start, static_cast<size_t>(p - start));
    any = true;
    if (p == stop) {
      begin_ = end_;
      continue;
    }
    begin_ = static_cast<size_t>(p - buffer_.data()) + 1;
    if (*p == '\r') afterCr_ = true;
    return true;
  }
}

}  // namespace punchvane
