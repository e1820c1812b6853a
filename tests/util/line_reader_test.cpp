#include "util/line_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "util/line_file.h"

namespace punchvane {
namespace {

using test::errorText;
using test::writeFileBytes;

std::vector<std::string> readAll(const std::string& path, size_t bufferSize) {
  LineReader reader(path, bufferSize, systemPlatform());
  std::vector<std::string> lines;
  std::string line;
  while (reader.next(line)) lines.push_back(line);
  EXPECT_FALSE(reader.next(line)) << "after the end";
  return lines;
}

// Random files of line ends and a few letters, read through buffers so small that every line end
// (a CR LF split between two reads among them) falls on a buffer's edge somewhere: the lines are
// those of readLineFile.
TEST(LineReaderTest, GivesTheLinesOfReadLineFileWhereverTheBufferEnds) {
  test::TempDir temp;
  const std::string path = temp.file("lines.txt");
  std::mt19937 random(4711);
  const char kBytes[] = {'a', 'B', '\r', '\n', '\r', '\n', ' ', '\xE4'};
  for (int round = 0; round < 200; ++round) {
    std::string bytes(random() % 40, '\0');
    for (char& c : bytes) c = kBytes[random() % sizeof kBytes];
    writeFileBytes(path, bytes);
    const std::vector<std::string> expected = readLineFile(path, systemPlatform());
    for (const size_t bufferSize : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{1} << 16}) {
      EXPECT_EQ(readAll(path, bufferSize), expected)
          << "round " << round << ", buffer " << bufferSize << ", file \"" << bytes << "\"";
    }
  }
}

// The texts of readLineFile, the system's reason included.
TEST(LineReaderTest, FileThatCannotBeOpenedOrReadRaisesAsReadLineFileDoes) {
  test::TempDir temp;
  struct Case {
    const char* label;
    std::string target;
    const char* reason;
  };
  const Case cases[] = {
      {"missing file", temp.file("missing.txt"), "No such file or directory"},
      {"directory (opens, but cannot be read)", temp.str(), "Is a directory"},
  };
  for (const Case& c : cases) {
    const std::string expected = "Unable to open file \"" + c.target + "\": " + c.reason;
    EXPECT_EQ(errorText([&] { readAll(c.target, 16); }), expected) << c.label;
    EXPECT_EQ(errorText([&] { readLineFile(c.target, systemPlatform()); }), expected) << c.label;
  }
}

}  // namespace
}  // namespace punchvane
