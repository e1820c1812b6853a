#include "util/line_reader.h"

#include <stdexcept>

namespace punchvane {

namespace {

// readLineFile's text: the system's reason for `error` after the file name.
std::runtime_error openError(const std::string& path, SystemError error, Platform& platform) {
  return std::runtime_error("Unable to open file \"" + path + "\": " + platform.errorText(error));
}

}  // namespace

LineReader::LineReader(const std::string& path, size_t bufferSize, Platform& platform)
    : path_(path), platform_(platform), buffer_(bufferSize == 0 ? 1 : bufferSize) {
  SystemError error = kNoError;
  file_ = platform_.openForReading(path, error);
  if (!file_) throw openError(path, error, platform_);
}

LineReader::~LineReader() = default;

bool LineReader::fill() {
  if (atEnd_) return false;
  size_t got = 0;
  if (const SystemError error = file_->read(buffer_.data(), buffer_.size(), got)) {
    throw openError(path_, error, platform_);
  }
  begin_ = 0;
  end_ = got;
  if (got == 0) atEnd_ = true;
  return got > 0;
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
