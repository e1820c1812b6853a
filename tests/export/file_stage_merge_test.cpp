// The file stage's one-pass merge against the plain rules, over random previous files.

#include <gtest/gtest.h>

#include "export/file_stage_fixture.h"
#include "util/line_reader.h"

namespace punchvane {
namespace {

// Random lines over a few characters, so that lines often equal each other under the line order
// without being the same bytes: letters in both cases, a with and without diaeresis in both cases
// (Windows-1252), digits, a blank and punctuation.
class RandomLines {
 public:
  explicit RandomLines(unsigned seed) : random_(seed) {}

  size_t below(size_t n) { return n == 0 ? 0 : random_() % n; }
  bool chance(size_t inN) { return below(inN) == 0; }

  std::string line(size_t maxLength) {
    static const char kCharacters[] = {'a', 'A', 'b', 'B', '\xE4', '\xC4', '1', '2', ' ', '<'};
    std::string text(below(maxLength + 1), ' ');
    for (char& c : text) c = kCharacters[below(sizeof kCharacters)];
    return text;
  }

  std::vector<std::string> lines(size_t count, size_t maxLength) {
    std::vector<std::string> result;
    for (size_t i = 0; i < count; ++i) result.push_back(line(maxLength));
    return result;
  }

  // The same line in other letter case here and there: equal under the line order.
  std::string caseVariant(std::string text) {
    for (char& c : text) {
      if (chance(2)) c = c == 'a' ? 'A' : c == 'A' ? 'a' : c == '\xE4' ? '\xC4' : c;
    }
    return text;
  }

  // The bytes of a line file of `lines`, each line ending in CR LF, LF or CR, the last one
  // sometimes without a line end.
  std::string fileBytes(const std::vector<std::string>& lines) {
    static const char* const kLineEnds[] = {"\r\n", "\r\n", "\n", "\r"};
    std::string bytes;
    for (const std::string& line : lines) bytes += line + kLineEnds[below(4)];
    if (!lines.empty() && !lines.back().empty() && chance(3)) {
      bytes.erase(bytes.find_last_not_of("\r\n") + 1);
    }
    return bytes;
  }

 private:
  std::mt19937 random_;
};

// What the stage writes, by the plain rules: every old line added one by one to the cycle's list,
// the backup's lines to the merged list, the lowest dropped down to the limit.
Files filesBySortingAll(const std::vector<std::string>& newLines, const std::string& exportFile,
                        const std::string& backupFile) {
  ExportLineList lines(LineOrder::forLocale("de_DE", systemPlatform()));
  for (const std::string& line : newLines) lines.add(line);
  const size_t count = lines.size();
  for (const std::string& line : readLineFile(exportFile, systemPlatform())) lines.add(line);
  Files expected{{kLogFileName, timerLog(count)}};
  if (fileExists(backupFile, systemPlatform()))
    expected[kBackupFileName] = readFileBytes(backupFile);
  if (!lines.empty()) {
    expected[kExportFileName] = crlf(lines.lines());
    if (fileExists(backupFile, systemPlatform())) {
      for (const std::string& line : readLineFile(backupFile, systemPlatform())) lines.add(line);
    }
    while (lines.size() > kBackupLineLimit) lines.removeFirst();
    expected[kBackupFileName] = crlf(lines.lines());
  }
  return expected;
}

// Whether every line of the file sorts at or above the one before it.
bool inLineOrder(const std::string& file) {
  const auto order = LineOrder::forLocale("de_DE", systemPlatform());
  const Lines lines = readLineFile(file, systemPlatform());
  for (size_t i = 1; i < lines.size(); ++i) {
    if (order->compare(lines[i], lines[i - 1]) < 0) return false;
  }
  return true;
}

// Previous files in line order (as the stage writes them, or with repeated and differently cased
// lines beside each other), out of order (one line moved, or no order at all), empty, with any
// line ends and without a last one; backups missing, small or full. The stage gives what adding
// every line one by one gives, through the one pass exactly when the file is in order.
TEST_F(FileStageTest, MergeInOnePassWritesWhatSortingEverythingWrites) {
  enum Kind { Written, Repeated, OneMoved, Unordered, Empty, kKinds };
  const char* const kKindNames[] = {"as written", "repeated lines", "one line moved", "unordered",
                                    "empty"};
  const auto order = LineOrder::forLocale("de_DE", systemPlatform());
  for (unsigned seed = 1; seed <= 100; ++seed) {
    RandomLines random(seed);
    const Kind kind = static_cast<Kind>(seed % kKinds);
    const bool large = random.chance(4);
    const size_t maxLength = large ? 8 : 3;
    std::vector<std::string> old =
        random.lines(large ? 1000 + random.below(1500) : random.below(40), maxLength);
    if (kind != Unordered) {
      ExportLineList sorted(order);
      for (const std::string& line : old) sorted.add(line);
      old = sorted.lines();
    }
    if (kind == Repeated) {
      std::vector<std::string> repeated;
      for (const std::string& line : old) {
        repeated.push_back(line);
        while (random.chance(3)) repeated.push_back(random.caseVariant(line));
      }
      old = repeated;
    }
    if (kind == OneMoved && old.size() > 1) {
      const size_t from = random.below(old.size());
      const std::string moved = old[from];
      old.erase(old.begin() + static_cast<std::ptrdiff_t>(from));
      old.insert(old.begin() + static_cast<std::ptrdiff_t>(random.below(old.size() + 1)), moved);
    }
    if (kind == Empty) old.clear();

    fs::remove_all(dir_);
    fs::create_directory(dir_);
    if (kind == Empty || !random.chance(8)) write(kExportFileName, random.fileBytes(old));
    const size_t backupLines = random.chance(3) ? 0 : random.chance(2) ? 1000 : random.below(30);
    if (backupLines > 0 || random.chance(2)) {
      write(kBackupFileName, random.fileBytes(random.lines(backupLines, maxLength + 1)));
    }
    std::vector<std::string> newLines =
        random.lines(random.below(4) == 0 ? 0 : random.below(60), maxLength);
    for (size_t i = 0; i < newLines.size(); i += 1 + random.below(5)) {
      newLines.push_back(
          random.caseVariant(old.empty() ? newLines[i] : old[random.below(old.size())]));
    }

    const std::string label = "seed " + std::to_string(seed) + ", " + kKindNames[kind];
    const bool hadExportFile = fileExists(path(kExportFileName), systemPlatform());
    const bool ordered = hadExportFile && inLineOrder(path(kExportFileName));
    const Files expected = filesBySortingAll(
        newLines, hadExportFile ? path(kExportFileName) : "/dev/null", path(kBackupFileName));

    const FileStageResult result = stage(newLines);
    EXPECT_TRUE(result.completed) << label;
    EXPECT_EQ(result.mergedInOnePass, ordered) << label;
    EXPECT_EQ(files(), expected) << label;
  }
}

// A buchungen.txt the last stage wrote goes out in blocks of its lines wherever they all sort below
// the next new line, and line by line elsewhere: the files are those that adding every line one
// by one gives, whether the new lines lie above all old ones (a first export's slices), among
// them, or equal in another letter case to old lines, also to those that end a block the reader
// holds; over files of one read block and of many; and whether the lines after the last block
// fill the backup (its earlier file gone) or leave room for the block's lines.
TEST_F(FileStageTest, FileTheLastStageWroteIsMergedInBlocks) {
  enum Where { Above, Among, AtBlockEnds };
  struct Case {
    const char* label;
    size_t oldLines;
    size_t newLines;
    Where where;
    size_t maxLength = 24;
  };
  const Case cases[] = {
      {"a few lines above a file of many blocks", 20000, 10, Above},
      {"more lines above than the backup keeps", 20000, 1500, Above},
      {"a few lines above blocks of fewer lines than the backup keeps", 3000, 10, Above, 200},
      {"lines among and equal to those of a file of many blocks", 20000, 60, Among},
      {"lines among those of a file of one block", 300, 20, Among},
      {"lines equal to the last whole line of each block", 20000, 0, AtBlockEnds},
  };
  const auto otherCase = [](std::string line) {
    for (char& c : line) {
      c = c == 'a' ? 'A' : c == 'A' ? 'a' : c == 'b' ? 'B' : c == 'B' ? 'b' : c;
    }
    return line;
  };
  unsigned seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RandomLines random(seed++);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    const FileStageResult written = stage(random.lines(c.oldLines, c.maxLength));
    ASSERT_FALSE(written.exportFileIdentity.empty());
    const Lines old = readLineFile(path(kExportFileName), systemPlatform());
    fs::remove(path(kBackupFileName));
    std::vector<std::string> newLines;
    if (c.where == AtBlockEnds) {
      const std::string bytes = readFileBytes(path(kExportFileName));
      for (size_t end = LineReader::kDefaultBufferSize; end < bytes.size();
           end += LineReader::kDefaultBufferSize) {
        const size_t lf = bytes.rfind('\n', end - 1);
        const size_t start = bytes.rfind('\n', lf - 2) + 1;
        newLines.push_back(otherCase(bytes.substr(start, lf - 1 - start)));
      }
      ASSERT_GT(newLines.size(), 2u);
    }
    for (size_t i = 0; i < c.newLines; ++i) {
      if (c.where == Above) {
        newLines.push_back("zz" + random.line(8));
      } else if (i % 3 == 0) {
        newLines.push_back(random.caseVariant(old[random.below(old.size())]));
      } else {
        newLines.push_back(random.line(24));
      }
    }
    const Files expected =
        filesBySortingAll(newLines, path(kExportFileName), path(kBackupFileName));

    const FileStageResult result = stage(newLines, kTick, written.exportFileIdentity);
    EXPECT_TRUE(result.mergedInOnePass);
    EXPECT_EQ(files(), expected);
  }
}

}  // namespace
}  // namespace punchvane
