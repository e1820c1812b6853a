// The line-file reader on arbitrary bytes. The lines it returns, put back together with the line
// ends of the input, must give the input again: every line is followed in the input by CR LF, a
// lone CR or a lone LF, except a last line that runs to the end of the input, which is never
// empty. Written back, the lines must give the same lines, each followed by CR LF. The streaming
// reader, through a buffer of a few bytes, must give the same lines as the whole-file reader.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "util/line_file.h"
#include "util/line_reader.h"

using punchvane::fuzz::readBytes;
using punchvane::fuzz::scratchDir;
using punchvane::fuzz::writeBytes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string path = scratchDir() + "/buchungen.txt";
  writeBytes(path, input);

  const punchvane::Lines lines = punchvane::readLineFile(path, punchvane::systemPlatform());

  size_t pos = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos, line);
    FUZZ_CHECK(input.substr(pos, line.size()) == line, line);
    pos += line.size();
    if (pos == input.size()) {
      // A line without a line end: only the last one, and only when it holds text.
      FUZZ_CHECK(i + 1 == lines.size(), line);
      FUZZ_CHECK(!line.empty(), input);
      break;
    }
    FUZZ_CHECK(input[pos] == '\r' || input[pos] == '\n', input.substr(pos));
    pos += input.substr(pos, 2) == "\r\n" ? 2 : 1;
  }
  FUZZ_CHECK(pos == input.size(), input.substr(pos));

  {
    punchvane::LineReader reader(path, 1 + size % 5, punchvane::systemPlatform());
    punchvane::Lines streamed;
    std::string line;
    while (reader.next(line)) streamed.push_back(line);
    FUZZ_CHECK(streamed == lines, input);
  }

  punchvane::writeLineFile(path, lines, punchvane::systemPlatform());
  std::string expectedBytes;
  for (const std::string& line : lines) expectedBytes += line + "\r\n";
  FUZZ_CHECK(readBytes(path) == expectedBytes, input);
  FUZZ_CHECK(punchvane::readLineFile(path, punchvane::systemPlatform()) == lines, input);
  return 0;
}
