#include "export/export_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "settings/program_dir.h"
#include "support/temp_dir.h"

namespace punchvane {
namespace {

using test::errorText;
using test::FileSizeLimit;
using test::FixedClock;
using test::readFileBytes;
using test::writeFileBytes;

namespace fs = std::filesystem;

// Every file of a directory, name to bytes; a subdirectory shows as "<directory>".
using Files = std::map<std::string, std::string>;

constexpr DateTime kTick{2012, 10, 26, 14, 5, 9, 0};

// The bytes of a line file holding `lines`.
std::string crlf(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

std::string timerLog(size_t count, const std::string& tick = "26.10.2012 14:05:09") {
  return crlf({"Datens\xC3\xA4tze: " + std::to_string(count), "Last tick : " + tick});
}

class FileStageTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return pathInDir(dir_, name); }
  void write(const std::string& name, const std::string& bytes) const {
    writeFileBytes(path(name), bytes);
  }

  Files files() const {
    Files result;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      result[entry.path().filename()] =
          entry.is_directory() ? "<directory>" : readFileBytes(entry.path());
    }
    return result;
  }

  // One file stage with this cycle's `newLines` (added in order, as the cycle adds them), German
  // settings and the clock at `now`.
  FileStageResult stage(const std::vector<std::string>& newLines, DateTime now = kTick) const {
    ExportLineList lines(LineOrder::forLocale("de_DE"));
    for (const std::string& line : newLines) lines.add(line);
    return runFileStage(std::move(lines), dir_, FixedClock(now), RegionalSettings::german());
  }

  void expectCompleted(const FileStageResult& result, size_t newLineCount) const {
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(result.newLineCount, newLineCount);
  }

  test::TempDir temp_;
  std::string dir_ = temp_.str();
};

TEST_F(FileStageTest, NoNewLinesAndNoExportFileWritesOnlyTheLog) {
  write(kBackupFileName, "z\r\na\r\n");
  expectCompleted(stage({}), 0);
  EXPECT_EQ(files(), (Files{{kBackupFileName, "z\r\na\r\n"}, {kLogFileName, timerLog(0)}}));
}

TEST_F(FileStageTest, NoNewLinesRewritesThePreviousFileInLineOrder) {
  write(kExportFileName, crlf({"b", "<P>2</P>", "B", "a", "<P>10</P>", "a"}));
  expectCompleted(stage({}), 0);
  const std::string merged = crlf({"<P>10</P>", "<P>2</P>", "a", "b"});
  EXPECT_EQ(
      files(),
      (Files{{kExportFileName, merged}, {kBackupFileName, merged}, {kLogFileName, timerLog(0)}}));
}

TEST_F(FileStageTest, EmptyPreviousFileIsTakenAwayAndNotReplaced) {
  write(kExportFileName, "");
  write(kBackupFileName, "x\r\n");
  expectCompleted(stage({}), 0);
  EXPECT_EQ(files(), (Files{{kBackupFileName, "x\r\n"}, {kLogFileName, timerLog(0)}}));
}

TEST_F(FileStageTest, NewLinesEqualToOldOnesAppearOnceAndTheNewOneStays) {
  write(kExportFileName, crlf({"<p>1</p>x", "old", "<P>2</P>y"}));
  expectCompleted(stage({"<P>1</P>X", "<P>2</P>y", "<P>3</P>z"}), 3);
  const std::string merged = crlf({"<P>1</P>X", "<P>2</P>y", "<P>3</P>z", "old"});
  EXPECT_EQ(
      files(),
      (Files{{kExportFileName, merged}, {kBackupFileName, merged}, {kLogFileName, timerLog(3)}}));
}

TEST_F(FileStageTest, PreviousFileWithAnyLineEndsAndAByteOrderMark) {
  write(kExportFileName,
        "\xEF\xBB\xBF"
        "b\nA\rc\r\n\n\r\nd");
  expectCompleted(stage({}), 0);
  // The mark stays in front of its line, whose first character then reads as an i with
  // diaeresis; the two empty lines become one, first.
  const std::string merged = crlf({"", "A", "c", "d",
                                   "\xEF\xBB\xBF"
                                   "b"});
  EXPECT_EQ(
      files(),
      (Files{{kExportFileName, merged}, {kBackupFileName, merged}, {kLogFileName, timerLog(0)}}));
}

std::vector<std::string> numbered(const std::string& prefix, int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", i);
    lines.push_back(prefix + number);
  }
  return lines;
}

TEST_F(FileStageTest, FullBackupOfHigherLinesDropsTheNewLinesAtOnce) {
  const std::string backup = crlf(numbered("Z", 1000));
  write(kBackupFileName, backup);
  expectCompleted(stage({"A2", "A1"}), 2);
  EXPECT_EQ(files(), (Files{{kExportFileName, crlf({"A1", "A2"})},
                            {kBackupFileName, backup},
                            {kLogFileName, timerLog(2)}}));
}

TEST_F(FileStageTest, BackupKeepsTheThousandHighestLines) {
  std::vector<std::string> kept = numbered("M", 999);
  write(kBackupFileName, crlf(kept));
  expectCompleted(stage({"A", "Z", "m0000"}), 3);
  // The cycle's own line stays over the equal backup line, and "A", the lowest, goes.
  kept[0] = "m0000";
  kept.push_back("Z");
  EXPECT_EQ(files(), (Files{{kExportFileName, crlf({"A", "m0000", "Z"})},
                            {kBackupFileName, crlf(kept)},
                            {kLogFileName, timerLog(3)}}));
}

TEST_F(FileStageTest, EmptyLinesOfSeveralRowsGiveOneLine) {
  expectCompleted(stage({"", "", ""}), 1);
  EXPECT_EQ(
      files(),
      (Files{{kExportFileName, "\r\n"}, {kBackupFileName, "\r\n"}, {kLogFileName, timerLog(1)}}));
}

TEST_F(FileStageTest, MidnightLogShowsTheDateAlone) {
  expectCompleted(stage({"a"}, DateTime{2012, 10, 27, 0, 0, 0, 0}), 1);
  EXPECT_EQ(readFileBytes(path(kLogFileName)), timerLog(1, "27.10.2012"));
}

TEST_F(FileStageTest, FileGrowsUntilTakenAwayWhileTheBackupKeepsItsLines) {
  expectCompleted(stage({"b", "a"}), 2);
  expectCompleted(stage({"c"}), 1);
  EXPECT_EQ(readFileBytes(path(kExportFileName)), crlf({"a", "b", "c"}));

  fs::remove(path(kExportFileName));
  expectCompleted(stage({"d"}), 1);
  EXPECT_EQ(files(), (Files{{kExportFileName, crlf({"d"})},
                            {kBackupFileName, crlf({"a", "b", "c", "d"})},
                            {kLogFileName, timerLog(1)}}));
}

TEST_F(FileStageTest, MissingExportDirectoryRaisesAndIsNotCreated) {
  const std::string missing = path("missing");
  ExportLineList lines(LineOrder::forLocale("de_DE"));
  lines.add("a");
  EXPECT_EQ(errorText([&] {
              runFileStage(std::move(lines), missing, FixedClock(kTick),
                           RegionalSettings::german());
            }),
            "Unable to create file \"" + pathInDir(missing, kExportFileName) +
                "\": No such file or directory");
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_EQ(files(), Files{});
}

TEST_F(FileStageTest, FailedWriteKeepsThePreviousLinesForTheNextStage) {
  const std::string previous = crlf({"old 1", "old 2"});
  write(kExportFileName, previous);
  std::string message;
  {
    FileSizeLimit limit(64);
    message = errorText([&] { stage({std::string(1000, 'n')}); });
  }
  EXPECT_EQ(message, "Unable to create file \"" + path(kExportFileName) + "\": File too large");
  EXPECT_EQ(files(), (Files{{kMovedExportFileName, previous}}));

  // The next stage finds buchungen.sic alone and takes its lines back.
  expectCompleted(stage({"new"}), 1);
  const std::string merged = crlf({"new", "old 1", "old 2"});
  EXPECT_EQ(
      files(),
      (Files{{kExportFileName, merged}, {kBackupFileName, merged}, {kLogFileName, timerLog(1)}}));
}

TEST_F(FileStageTest, LeftoverMovedFileAloneIsRecovered) {
  write(kMovedExportFileName, crlf({"b", "a"}));
  expectCompleted(stage({"c"}), 1);
  const std::string merged = crlf({"a", "b", "c"});
  EXPECT_EQ(
      files(),
      (Files{{kExportFileName, merged}, {kBackupFileName, merged}, {kLogFileName, timerLog(1)}}));
}

TEST_F(FileStageTest, LeftoverMovedFileBesideAnExportFileIsMergedIntoIt) {
  // The newer buchungen.txt wins where both hold equal lines.
  write(kMovedExportFileName, crlf({"a", "X"}));
  write(kExportFileName, crlf({"x", "b"}));
  expectCompleted(stage({"c"}), 1);
  const std::string merged = crlf({"a", "b", "c", "x"});
  EXPECT_EQ(
      files(),
      (Files{{kExportFileName, merged}, {kBackupFileName, merged}, {kLogFileName, timerLog(1)}}));
}

TEST_F(FileStageTest, TemporariesOfKilledWritesAreRemoved) {
  // A process that has ended: its id is not in use until the system wraps around.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  const std::string dead = std::to_string(child);
  write("." + std::string(kExportFileName) + "." + dead + ".0.tmp", "half a li");
  write("." + std::string(kBackupFileName) + "." + dead + ".7.tmp", "");
  // Still running (init), and names of other forms: left alone.
  write("." + std::string(kExportFileName) + ".1.3.tmp", "x");
  write("notes.tmp", "y");

  expectCompleted(stage({"a"}), 1);

  EXPECT_EQ(files(), (Files{{"." + std::string(kExportFileName) + ".1.3.tmp", "x"},
                            {"notes.tmp", "y"},
                            {kExportFileName, crlf({"a"})},
                            {kBackupFileName, crlf({"a"})},
                            {kLogFileName, timerLog(1)}}));
}

TEST_F(FileStageTest, ExportFileThatCannotBeMovedAsideEndsTheStageWithNothingWritten) {
  struct Case {
    const char* label;
    const char* directory;  // made in the way of a rename
    Files before;
    EarlyEnd cause;
  };
  const Case cases[] = {
      {"buchungen.sic is a directory",
       kMovedExportFileName,
       {{kExportFileName, "a\r\n"},
        {kBackupFileName, "b\r\n"},
        {kLogFileName, "old log\r\n"},
        {kErrorFileName, "f\r\n"}},
       EarlyEnd::ExportFileNotMovedAside},
      {"a leftover buchungen.sic cannot go back to buchungen.txt, a directory",
       kExportFileName,
       {{kMovedExportFileName, "a\r\n"}, {kBackupFileName, "b\r\n"}, {kLogFileName, "old\r\n"}},
       EarlyEnd::LeftoverNotRenamedBack},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    fs::create_directory(path(c.directory));
    for (const auto& [name, bytes] : c.before) write(name, bytes);
    Files expected = c.before;
    expected[c.directory] = "<directory>";

    const FileStageResult result = stage({"c"});
    EXPECT_FALSE(result.completed) << c.label;
    EXPECT_EQ(result.earlyEnd, c.cause) << c.label;
    EXPECT_EQ(files(), expected) << c.label;
  }
}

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
  ExportLineList lines(LineOrder::forLocale("de_DE"));
  for (const std::string& line : newLines) lines.add(line);
  const size_t count = lines.size();
  for (const std::string& line : readLineFile(exportFile)) lines.add(line);
  Files expected{{kLogFileName, timerLog(count)}};
  if (fileExists(backupFile)) expected[kBackupFileName] = readFileBytes(backupFile);
  if (!lines.empty()) {
    expected[kExportFileName] = crlf(lines.lines());
    if (fileExists(backupFile)) {
      for (const std::string& line : readLineFile(backupFile)) lines.add(line);
    }
    while (lines.size() > kBackupLineLimit) lines.removeFirst();
    expected[kBackupFileName] = crlf(lines.lines());
  }
  return expected;
}

// Whether every line of the file sorts at or above the one before it.
bool inLineOrder(const std::string& file) {
  const auto order = LineOrder::forLocale("de_DE");
  const Lines lines = readLineFile(file);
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
  const auto order = LineOrder::forLocale("de_DE");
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
    const bool hadExportFile = fileExists(path(kExportFileName));
    const bool ordered = hadExportFile && inLineOrder(path(kExportFileName));
    const Files expected = filesBySortingAll(
        newLines, hadExportFile ? path(kExportFileName) : "/dev/null", path(kBackupFileName));

    const FileStageResult result = stage(newLines);
    EXPECT_TRUE(result.completed) << label;
    EXPECT_EQ(result.mergedInOnePass, ordered) << label;
    EXPECT_EQ(files(), expected) << label;
  }
}

TEST_F(FileStageTest, ErrorFileHoldsTheCycleErrorLines) {
  writeErrorFile({"26.10.2012 14:05:09 17", "26.10.2012 14:05:09 17", "26.10.2012 14:05:10 3"},
                 dir_);
  const std::string errors =
      crlf({"26.10.2012 14:05:09 17", "26.10.2012 14:05:09 17", "26.10.2012 14:05:10 3"});
  EXPECT_EQ(files(), (Files{{kErrorFileName, errors}}));

  writeErrorFile({}, dir_);
  EXPECT_EQ(files(), (Files{{kErrorFileName, errors}}));

  writeErrorFile({"27.10.2012 9"}, dir_);
  EXPECT_EQ(files(), (Files{{kErrorFileName, "27.10.2012 9\r\n"}}));
}

TEST_F(FileStageTest, ErrorFileInAMissingDirectoryRaises) {
  const std::string missing = path("missing");
  EXPECT_EQ(errorText([&] { writeErrorFile({"x"}, missing); }),
            "Unable to create file \"" + pathInDir(missing, kErrorFileName) +
                "\": No such file or directory");
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
}  // namespace punchvane
