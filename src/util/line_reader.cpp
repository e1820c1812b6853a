/*
 * Splits a file into lines out of one buffer of fixed size. next() and the pair buffered() and
 * skip() advance the same begin_ and share afterCr_, so a caller may change between them at the
 * start of a line. A view from buffered() points into that buffer and holds only until the next
 * refill.
 */
#include "util/line_reader.h"

#include <cstring>
#include <stdexcept>

namespace punchvane {

namespace {

// readLineFile's text: the system's reason for `error` after the file name.
std::runtime_error openError(const std::string& path, SystemError error, Platform& platform) {
  return std::runtime_error("Unable to open file \"" + path + "\": " + platform.errorText(error));
}

}  // namespace

// A size of 0 becomes 1, since a read of no bytes would look like the end of the file to fill().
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
    // The LF of a CR LF is dropped here, when the following line is asked for, so returning a line
    // never needs another read. With a buffer of 3, "ab\r\ncd" comes in as "ab\r" and "\ncd", and
    // still gives "ab" and "cd".
    if (afterCr_) {
      afterCr_ = false;
      if (buffer_[begin_] == '\n') {
        ++begin_;
        continue;
      }
    }
    const char* const start = buffer_.data() + begin_;
    const char* const stop = buffer_.data() + end_;
    // The first CR or LF: the first LF before the first CR, or that CR.
    const size_t size = static_cast<size_t>(stop - start);
    const void* const cr = std::memchr(start, '\r', size);
    const char* p = cr ? static_cast<const char*>(cr) : stop;
    if (const void* const lf = std::memchr(start, '\n', static_cast<size_t>(p - start))) {
      p = static_cast<const char*>(lf);
    }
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

std::string_view LineReader::buffered() {
  for (;;) {
    if (begin_ == end_ && !fill()) return {};
    if (afterCr_) {
      afterCr_ = false;
      if (buffer_[begin_] == '\n') {
        ++begin_;
        continue;
      }
    }
    return std::string_view(buffer_.data() + begin_, end_ - begin_);
  }
}

void LineReader::skip(size_t bytes) {
  begin_ += bytes;
  // A skipped part that ends in CR may have its LF in the next block.
  afterCr_ = bytes > 0 && buffer_[begin_ - 1] == '\r';
}

}  // namespace punchvane
