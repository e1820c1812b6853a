// Reading a line file one line at a time, for files too large to hold whole.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace punchvane {

// Reads the lines of a file in file order, holding only a buffer and the current line. The lines
// are exactly those readLineFile (line_file.h) gives for the same file: CR LF, a lone CR and a lone
// LF each end one line, text after the last line end is a last line only when it is not empty, no
// byte is converted.
class LineReader {
 public:
  static constexpr size_t kDefaultBufferSize = 1 << 16;

  // Opens `path`. Raises readLineFile's std::runtime_error "Unable to open file \"<path>\":
  // <system's reason>" when it cannot be opened; the same when a later read fails. `bufferSize` is
  // how much is read at a time. `platform` must outlive the reader.
  LineReader(const std::string& path, size_t bufferSize, Platform& platform);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Puts the next line into `line` and returns true, or returns false at the end of the file.
  bool next(std::string& line);

  // For a caller that takes lines in bulk: the unread bytes the reader holds, from the start of a
  // line on (reading more when it holds none), or empty at the end of the file. They may end
  // within a line. skip(n) passes over the first n of them, which must end at a line's end: the
  // lines next() would give are those after them.
  std::string_view buffered();
  void skip(size_t bytes);

 private:
  // Reads the next block into the buffer; false at the end of the file.
  bool fill();

  std::string path_;
  Platform& platform_;
  std::unique_ptr<ReadableFile> file_;
  std::vector<char> buffer_;
  size_t begin_ = 0;  // the unread part of the buffer is [begin_, end_)
  size_t end_ = 0;
  // The last line ended with a CR that was the last byte read so far: an LF that follows belongs
  // to that line end.
  bool afterCr_ = false;
  bool atEnd_ = false;
};

}  // namespace punchvane
