
/*
 * Runs the stage that merges a cycle's lines into buchungen.txt and its backup and writes
 * timer.log, using real files in a directory of the fixture. A test lays out the files found at
 * the start, runs the stage and compares the directory's contents with the expected ones, so a
 * stray or missing file fails it too. The stage sets the previous buchungen.txt aside as
 * buchungen.sic before it writes, and several tests stop it at that point and look at what the
 * next stage can take back. The error file is written by a separate call and is tested apart from
 * the stage. The last test hands the identity of the file one stage left to the next stage.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "export/file_stage_fixture.h"

namespace punchvane {
namespace {
// Files before, this cycle's new lines, files after: buchungen.txt and its backup hold the merged
// lines, timer.log the count of new ones.
TEST_F(FileStageTest, FilesBeforeAndNewLinesGiveTheFilesAfter) {
  // Fits cases that start without a backup: the backup then gets the same lines as buchungen.txt.
  // A case with a backup of its own has to spell out its files.
  const auto merged = [](const std::string& lines, size_t newLines) {
    return Files{
        {kExportFileName, lines}, {kBackupFileName, lines}, {kLogFileName, timerLog(newLines)}};
  };
  // newLineCount stands apart from newLines because equal new lines count once: three empty lines
  // give 1. Lines are ordered as text and without regard to case, so "<P>10</P>" comes before
  // "<P>2</P>", and of "b" and a later "B" in the same file the first stays.
  const struct {
    const char* label;
    Files before;
    std::vector<std::string> newLines;
    size_t newLineCount;
    Files after;
  } cases[] = {
      {"no new lines and no export file: only the log",
       {{kBackupFileName, "z\r\na\r\n"}},
       {},
       0,
       {{kBackupFileName, "z\r\na\r\n"}, {kLogFileName, timerLog(0)}}},
      {"no new lines: the previous file rewritten in line order",
       {{kExportFileName, crlf({"b", "<P>2</P>", "B", "a", "<P>10</P>", "a"})}},
       {},
       0,
       merged(crlf({"<P>10</P>", "<P>2</P>", "a", "b"}), 0)},
      {"an empty previous file is taken away and not replaced",
       {{kExportFileName, ""}, {kBackupFileName, "x\r\n"}},
       {},
       0,
       {{kBackupFileName, "x\r\n"}, {kLogFileName, timerLog(0)}}},
      {"new lines equal to old ones appear once, the new one stays",
       {{kExportFileName, crlf({"<p>1</p>x", "old", "<P>2</P>y"})}},
       {"<P>1</P>X", "<P>2</P>y", "<P>3</P>z"},
       3,
       merged(crlf({"<P>1</P>X", "<P>2</P>y", "<P>3</P>z", "old"}), 3)},
      // The mark stays in front of its line, whose first character then reads as an i with
      // diaeresis; the two empty lines become one, first.
      {"a previous file with any line ends and a byte order mark",
       {{kExportFileName,
         "\xEF\xBB\xBF"
         "b\nA\rc\r\n\n\r\nd"}},
       {},
       0,
       merged(crlf({"", "A", "c", "d",
                    "\xEF\xBB\xBF"
                    "b"}),
              0)},
      {"empty lines of several rows give one line", {}, {"", "", ""}, 1, merged("\r\n", 1)},
      {"a leftover buchungen.sic alone is recovered",
       {{kMovedExportFileName, crlf({"b", "a"})}},
       {"c"},
       1,
       merged(crlf({"a", "b", "c"}), 1)},
      // The newer buchungen.txt wins where both hold equal lines.
      {"a leftover buchungen.sic beside an export file is merged into it",
       {{kMovedExportFileName, crlf({"a", "X"})}, {kExportFileName, crlf({"x", "b"})}},
       {"c"},
       1,
       merged(crlf({"a", "b", "c", "x"}), 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The cases share one directory, so what the case before left must go first, or its backup and
    // buchungen.txt would be merged into this one.
    for (const auto& entry : files()) fs::remove(path(entry.first));
    for (const auto& [name, bytes] : c.before) write(name, bytes);
    expectCompleted(stage(c.newLines), c.newLineCount);
    EXPECT_EQ(files(), c.after);
  }
}

// The number is padded to four digits so that text order is number order. The list is thus already
// sorted as the stage would write it, as long as count stays at 10000 or below.
std::vector<std::string> numbered(const std::string& prefix, int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", i);
    lines.push_back(prefix + number);
  }
  return lines;
}

// Z0000 to Z0999 fill the backup's thousand lines, and A1 and A2 sort below them. Both fall out of
// the backup, which keeps its bytes, but they still reach buchungen.txt and are counted in the
// log.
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
  // 999 old lines and three new ones make 1001 different lines, because "m0000" equals "M0000".
  // One line is too many, so exactly one is dropped.
  expectCompleted(stage({"A", "Z", "m0000"}), 3);
  // The cycle's own line stays over the equal backup line, and "A", the lowest, goes.
  kept[0] = "m0000";
  // "Z" sorts after "M0998", so appending it keeps the expected list in order.
  kept.push_back("Z");
  EXPECT_EQ(files(), (Files{{kExportFileName, crlf({"A", "m0000", "Z"})},
                            {kBackupFileName, crlf(kept)},
                            {kLogFileName, timerLog(3)}}));
}

TEST_F(FileStageTest, MidnightLogShowsTheDateAlone) {
  // At 00:00:00 the log's time stamp is the bare date, while other times are written out after it,
  // as in "26.10.2012 14:06:00".
  expectCompleted(stage({"a"}, DateTime{2012, 10, 27, 0, 0, 0, 0}), 1);
  EXPECT_EQ(readFileBytes(path(kLogFileName)), timerLog(1, "27.10.2012"));
}

TEST_F(FileStageTest, FileGrowsUntilTakenAwayWhileTheBackupKeepsItsLines) {
  expectCompleted(stage({"b", "a"}), 2);
  expectCompleted(stage({"c"}), 1);
  EXPECT_EQ(readFileBytes(path(kExportFileName)), crlf({"a", "b", "c"}));

  // Stands for the reader of the export collecting the file. The next buchungen.txt then starts
  // again with the new line alone, while the backup still holds a, b and c and gains d.
  fs::remove(path(kExportFileName));
  expectCompleted(stage({"d"}), 1);
  EXPECT_EQ(files(), (Files{{kExportFileName, crlf({"d"})},
                            {kBackupFileName, crlf({"a", "b", "c", "d"})},
                            {kLogFileName, timerLog(1)}}));
}

// Having no previous file to set aside is no error, so the stage gets as far as creating
// buchungen.txt, and that is the name the message carries.
TEST_F(FileStageTest, MissingExportDirectoryRaisesAndIsNotCreated) {
  const std::string missing = path("missing");
  ExportLineList lines(LineOrder::forLocale("de_DE", systemPlatform()));
  lines.add("a");
  EXPECT_EQ(errorText([&] {
              runFileStage(std::move(lines), missing, FixedClock(kTick), RegionalSettings::german(),
                           nullptr, systemPlatform());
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
    // The new line alone takes 1002 bytes with its line end, well over the 64 allowed, so writing
    // buchungen.txt fails after the old file was set aside. The block keeps the limit away from
    // the next stage.
    FileSizeLimit limit(64);
    message = errorText([&] { stage({std::string(1000, 'n')}); });
  }
  EXPECT_EQ(message, "Unable to create file \"" + path(kExportFileName) + "\": File too large");
  // The previous bytes survive unchanged under the other name, and neither a partial file nor a
  // backup or log is left.
  EXPECT_EQ(files(), (Files{{kMovedExportFileName, previous}}));

  // The next stage finds buchungen.sic alone and takes its lines back.
  expectCompleted(stage({"new"}), 1);
  const std::string merged = crlf({"new", "old 1", "old 2"});
  EXPECT_EQ(
      files(),
      (Files{{kExportFileName, merged}, {kBackupFileName, merged}, {kLogFileName, timerLog(1)}}));
}

TEST_F(FileStageTest, TemporariesOfKilledWritesAreRemoved) {
  // A process that has ended: its id is not in use until the system wraps around.
  const pid_t child = ::fork();
  // _exit ends the child without running exit handlers or flushing buffers copied from the parent,
  // which could print test output twice.
  if (child == 0) ::_exit(0);
  // Were fork to fail, the -1 would make waitpid wait for any child and would end up in the file
  // names below.
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  const std::string dead = std::to_string(child);
  // The process id within the name decides whether a temporary is removed. Its content is dropped
  // and not recovered: "half a li" does not turn up in the export below.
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

// A file cannot be renamed over a directory, so a directory under the target name makes the rename
// fail. The stage reports this in its result instead of raising, and leaves even the old log and
// error file as they were.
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
    // Clears the whole directory, since the case before leaves a directory in it as well as files.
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

TEST_F(FileStageTest, ErrorFileHoldsTheCycleErrorLines) {
  // Unlike export lines, error lines are neither sorted nor merged: the repeated line stays twice,
  // and 17 stays ahead of 3.
  writeErrorFile({"26.10.2012 14:05:09 17", "26.10.2012 14:05:09 17", "26.10.2012 14:05:10 3"},
                 dir_, systemPlatform());
  const std::string errors =
      crlf({"26.10.2012 14:05:09 17", "26.10.2012 14:05:09 17", "26.10.2012 14:05:10 3"});
  EXPECT_EQ(files(), (Files{{kErrorFileName, errors}}));

  // An empty list leaves the existing error file alone instead of emptying it, whereas the next
  // call replaces the old lines and does not append.
  writeErrorFile({}, dir_, systemPlatform());
  EXPECT_EQ(files(), (Files{{kErrorFileName, errors}}));

  writeErrorFile({"27.10.2012 9"}, dir_, systemPlatform());
  EXPECT_EQ(files(), (Files{{kErrorFileName, "27.10.2012 9\r\n"}}));
}

TEST_F(FileStageTest, ErrorFileInAMissingDirectoryRaises) {
  const std::string missing = path("missing");
  EXPECT_EQ(errorText([&] { writeErrorFile({"x"}, missing, systemPlatform()); }),
            "Unable to create file \"" + pathInDir(missing, kErrorFileName) +
                "\": No such file or directory");
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
}  // namespace punchvane

namespace punchvane {
namespace {

// buchungen.txt and the backup as the stat of the system tells them: inode, size and time.
std::string statOf(const std::string& file) {
  struct stat info {};
  // A missing file gets a text of its own, so that the results before and after can be compared
  // without checking first.
  if (::stat(file.c_str(), &info) != 0) return "<missing>";
  return std::to_string(info.st_ino) + " " + std::to_string(info.st_size) + " " +
         std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}

// An idle stage (no line to add) leaves buchungen.txt and the backup alone when the file is as
// the last stage left it; one that anyone changed since is put in order as before.
TEST_F(FileStageTest, IdleStageLeavesTheFilesAsTheLastStageLeftThem) {
  struct Case {
    const char* label;
    std::function<void()> meanwhile;  // what happens to buchungen.txt after the last stage
    bool leftAlone;
    std::string fileAfter;
  } cases[] = {
      {"nobody touched it", [] {}, true, crlf({"a", "b"})},
      {"rewritten out of order, same size",
       [&] {
         // Both orders take 6 bytes, so the size cannot give the change away.
         write(kExportFileName, crlf({"b", "a"}));
       },
       false, crlf({"a", "b"})},
      {"replaced by another file",
       [&] {
         // The bytes are the same as before, yet the file is another one, and that is enough for
         // the stage to write it anew.
         write("other", crlf({"a", "b"}));
         fs::rename(path("other"), path(kExportFileName));
       },
       false, crlf({"a", "b"})},
      {"taken away", [&] { fs::remove(path(kExportFileName)); }, false, "<missing>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ExportLineList lines(LineOrder::forLocale("de_DE", systemPlatform()));
    lines.add("b");
    lines.add("a");
    const FileStageResult first =
        runFileStage(std::move(lines), dir_, FixedClock(kTick), RegionalSettings::german(), nullptr,
                     systemPlatform());
    // The idle stage recognises the file by this identity, so the rest of the case would prove
    // nothing without it.
    ASSERT_FALSE(first.exportFileIdentity.empty());
    // Far enough for a file system's coarse clock to show a second write.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    c.meanwhile();
    const std::string fileBefore = statOf(path(kExportFileName));
    const std::string backupBefore = statOf(path(kBackupFileName));

    // The log is written with this stage's own time even when the other two files are left alone.
    const FileStageResult idle =
        runFileStage(ExportLineList(LineOrder::forLocale("de_DE", systemPlatform())), dir_,
                     FixedClock({2012, 10, 26, 14, 6, 0, 0}), RegionalSettings::german(), nullptr,
                     systemPlatform(), first.exportFileIdentity);

    expectCompleted(idle, 0);
    EXPECT_EQ(idle.leftAlone, c.leftAlone);
    EXPECT_EQ(readFileBytes(path(kExportFileName)), c.fileAfter);
    EXPECT_EQ(readFileBytes(path(kLogFileName)), timerLog(0, "26.10.2012 14:06:00"));
    if (c.leftAlone) {
      EXPECT_EQ(statOf(path(kExportFileName)), fileBefore);
      EXPECT_EQ(statOf(path(kBackupFileName)), backupBefore);
      // The identity is handed on unchanged, so a further idle stage can be given it in turn.
      EXPECT_EQ(idle.exportFileIdentity, first.exportFileIdentity);
    }
  }
}

}  // namespace
}  // namespace punchvane
