// The export cycle's order against bookings in memory (MemoryBookingStore), with real files in a
// temporary directory reached through a platform that injects faults (FaultPlatform): files
// before marks, marks that failed applied by the next cycle without writing again, the cycles
// that write and mark nothing, every failure of the file stage and of the re-export request, and
// crashes around each rename, each followed by the cycle that mends what it left.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "export/export_cycle.h"
#include "export/mark_journal.h"
#include "platform/platform_wrapper.h"
#include "settings/program_dir.h"
#include "support/fault_platform.h"
#include "support/memory_booking_store.h"
#include "support/temp_dir.h"

namespace punchvane {
namespace {

using test::FaultPlatform;
using test::listDir;
using test::MemoryBookingStore;
using test::readFileBytes;
using test::writeFileBytes;

constexpr DateTime kNow{2024, 1, 15, 8, 30, 0, 0};
constexpr const char* kTwoLines =
    "13-01-01 08:00  1234 01 0000000000\r\n13-01-01 08:01  1234 01 0000000000\r\n";
// A line of an earlier cycle, older than the bookings of the fixture.
constexpr const char* kOldLine = "12-12-12 12:12  0001 01 0000000000\r\n";
// The calls of a cycle that exports the fixture's bookings: the row that fails conversion (the
// newest) marked 998, the others 999, newest first.
const std::vector<std::string> kExportCalls = {"lockExporters", "requireMarkingAllowed",
                                               "fetchPendingRows", "markRows 998[3] 999[2 1]",
                                               "unlockExporters"};

class ExportCycleOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(exportDir());
    std::filesystem::create_directories(programDirectory());
    writeFileBytes(
        programDirectory() + "/Konfig.ini",
        "[Exporttyp]\r\nTyp=Kestrolan\r\n\r\n[Kestrolan]\r\nExportpfad=" + exportDir() + "\r\n");
    // The store in memory reads no connection settings, but no cycle runs without the file.
    writeFileBytes(programDirectory() + "/Datenbank.ini", "[Datenbank]\r\n");
    store_.addEmployee(1, "1234");
    store_.addEmployee(2, "x");
    first_ = store_.addBooking(1, "2013-01-01 08:00:00", "I");
    second_ = store_.addBooking(1, "2013-01-01 08:01:00", "I");
    failing_ = store_.addBooking(2, "2013-01-01 09:00:00", "I");
    cycle_.setRegionalSettings(RegionalSettings::german());
  }

  std::string programDirectory() const { return temp_.file("prog"); }
  std::string exportDir() const { return temp_.file("export"); }
  std::string exportFile(const std::string& name) const { return exportDir() + "/" + name; }
  std::string journalPath() const { return programDirectory() + "/Markierungen.txt"; }
  std::string markers() const { return store_.markers({first_, second_, failing_}); }
  // The names in the export directory that are temporary files.
  std::vector<std::string> temporaries() const {
    std::vector<std::string> found;
    for (const std::string& name : listDir(exportDir())) {
      if (name.ends_with(".tmp")) found.push_back(name);
    }
    return found;
  }
  // Puts the export directory and the bookings back as the fixture made them; `earlierLines`
  // puts kOldLine into the file of that name (buchungen.txt or buchungen.sic) when given.
  void startAgain(const char* earlierLines = nullptr) {
    store_.setAllMarkers("0");
    std::filesystem::remove(programDirectory() + "/Lesestand.txt");
    std::filesystem::remove_all(exportDir());
    std::filesystem::create_directories(exportDir());
    std::filesystem::remove(journalPath());
    if (earlierLines != nullptr) writeFileBytes(exportFile(earlierLines), kOldLine);
  }

  test::TempDir temp_;
  test::ScopedProgramDir programDir_{temp_.file("prog")};
  MemoryBookingStore store_;
  CycleObserver observer_;
  test::FixedClock clock_{kNow};
  FaultPlatform platform_{systemPlatform()};
  ExportCycle cycle_{store_, observer_, clock_, platform_};
  int64_t first_ = 0, second_ = 0, failing_ = 0;
};

TEST_F(ExportCycleOrderTest, FilesAreWrittenAndJournalledBeforeAnyRowIsMarked) {
  std::string fileWhenMarked;
  std::string journalWhenMarked;
  store_.beforeMarks = [&] {
    fileWhenMarked = readFileBytes(exportFile("buchungen.txt"));
    journalWhenMarked = readFileBytes(journalPath());
  };

  const CycleReport report = cycle_.run();

  EXPECT_EQ(report.outcome, CycleReport::Outcome::Completed) << report.failure;
  EXPECT_EQ(fileWhenMarked, kTwoLines);
  EXPECT_NE(journalWhenMarked, "<missing>");
  EXPECT_EQ(store_.calls(), kExportCalls);
  EXPECT_EQ(markers(), "999 999 998");
  EXPECT_EQ(readFileBytes(journalPath()), "<missing>");
  EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), kTwoLines);
}

// Cycles that stop before their lines reach a file: nothing written, nothing marked.
// A settings file missing stops the cycle before it takes a lock or asks the database anything.
TEST_F(ExportCycleOrderTest, MissingSettingsFileStopsTheCycleBeforeTheDatabase) {
  for (const char* name : {"Konfig.ini", "Datenbank.ini"}) {
    SCOPED_TRACE(name);
    const std::string path = programDirectory() + "/" + name;
    const std::string bytes = readFileBytes(path);
    std::filesystem::remove(path);
    const CycleReport report = cycle_.run();
    EXPECT_EQ(report.outcome, CycleReport::Outcome::Failed);
    EXPECT_TRUE(report.settingsMissing);
    EXPECT_EQ(report.failure, std::string(name) + " is missing in \"" + programDirectory() +
                                  "/\": no booking is read, exported or marked without it. Write "
                                  "it there, or name the folder that holds it with --dir.");
    EXPECT_TRUE(store_.calls().empty());
    EXPECT_TRUE(listDir(exportDir()).empty());
    EXPECT_EQ(markers(), "0 0 0");
    writeFileBytes(path, bytes);
  }
}

// A platform that shows whoever reads Konfig.ini another file in its place.
class KonfigElsewhere : public PlatformWrapper {
 public:
  KonfigElsewhere(Platform& target, std::string shown)
      : PlatformWrapper(target), shown_(std::move(shown)) {}
  std::unique_ptr<ReadableFile> openForReading(const std::string& path,
                                               SystemError& error) override {
    return PlatformWrapper::openForReading(path.ends_with("Konfig.ini") ? shown_ : path, error);
  }

 private:
  std::string shown_;
};

// The cycle reads its settings through the platform it was made with, not the system's: the
// Konfig.ini that platform shows sends the lines to another directory than the one on disk.
TEST_F(ExportCycleOrderTest, SettingsAreReadThroughTheCyclesPlatform) {
  const std::string otherDir = temp_.file("other");
  std::filesystem::create_directories(otherDir);
  const std::string shown = temp_.file("shown.ini");
  writeFileBytes(
      shown, "[Exporttyp]\r\nTyp=Kestrolan\r\n\r\n[Kestrolan]\r\nExportpfad=" + otherDir + "\r\n");
  KonfigElsewhere platform(systemPlatform(), shown);
  ExportCycle cycle(store_, observer_, clock_, platform);
  cycle.setRegionalSettings(RegionalSettings::german());

  const CycleReport report = cycle.run();

  EXPECT_EQ(report.outcome, CycleReport::Outcome::Completed) << report.failure;
  EXPECT_EQ(readFileBytes(otherDir + "/buchungen.txt"), kTwoLines);
  EXPECT_TRUE(listDir(exportDir()).empty());
}

TEST_F(ExportCycleOrderTest, CyclesStoppedBeforeTheFilesWriteAndMarkNothing) {
  MarkJournal foreignJournal;
  foreignJournal.databaseName = "werk1";
  foreignJournal.marks.add(999, 1);
  struct Case {
    const char* label;
    std::function<void()> arrange;
    std::string failure;
    bool busy;
    std::vector<std::string> calls;
  } cases[] = {
      {"a user without UPDATE",
       [&] { store_.refuseMarking("'pv_reader'@'127.0.0.1'"); },
       "The database user 'pv_reader'@'127.0.0.1' may not mark bookings: GRANT UPDATE (sensorid) "
       "ON icdat.checkinout TO 'pv_reader'@'127.0.0.1'",
       false,
       {"lockExporters", "requireMarkingAllowed", "unlockExporters"}},
      {"the exporters' lock held by another",
       [&] { store_.holdExportersLock("server connection 7 of user pv from werk2:50122"); },
       "Export cycle skipped: another export holds the lock \"punchvane:icdat\" of database icdat "
       "on the server (server connection 7 of user pv from werk2:50122) and did not release it "
       "within 5 s; nothing was written and no row was marked.",
       true,
       {"lockExporters"}},
      {"the export directory locked by another",
       [&] { platform_.holdDirectoryLocks("punchvaned, pid 4711, on host werk2"); },
       "Export cycle skipped: another export holds the export directory \"" + exportDir() +
           "\" (punchvaned, pid 4711, on host werk2) and did not release it within 5 s; nothing "
           "was written and no row was marked.",
       true,
       {"lockExporters", "unlockExporters"}},
      {"a fetch that fails",
       [&] { store_.failNextFetch("SQLQuery1 : Field not found : \"WorkCode\""); },
       "SQLQuery1 : Field not found : \"WorkCode\"",
       false,
       {"lockExporters", "requireMarkingAllowed", "fetchPendingRows", "unlockExporters"}},
      {"a journal of another database",
       [&] { writeMarkJournal(foreignJournal, systemPlatform()); },
       "\"" + journalPath() +
           "\" holds the marks of rows delivered from database werk1, but Datenbank.ini names "
           "icdat; nothing was exported. Set DatabaseName back until a cycle has marked them, or "
           "remove the file once they are marked there",
       false,
       {"lockExporters", "requireMarkingAllowed", "unlockExporters"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    store_.refuseMarking(std::nullopt);
    store_.holdExportersLock(std::nullopt);
    platform_.holdDirectoryLocks(std::nullopt);
    std::filesystem::remove(journalPath());
    c.arrange();
    const std::string journalBefore = readFileBytes(journalPath());
    const size_t callsBefore = store_.calls().size();

    const CycleReport report = cycle_.run();

    EXPECT_EQ(report.outcome, CycleReport::Outcome::Failed);
    EXPECT_EQ(report.failure, c.failure);
    EXPECT_EQ(report.busy, c.busy);
    EXPECT_EQ(std::vector<std::string>(store_.calls().begin() + callsBefore, store_.calls().end()),
              c.calls);
    EXPECT_EQ(listDir(exportDir()), std::vector<std::string>{});
    EXPECT_EQ(markers(), "0 0 0");
    EXPECT_EQ(readFileBytes(journalPath()), journalBefore);
    EXPECT_FALSE(store_.exportersLocked());
  }
}

TEST_F(ExportCycleOrderTest, ExportFileThatCannotBeWrittenMarksNothingAndALaterCycleExportsAll) {
  std::filesystem::create_directories(exportFile("buchungen.txt") + "/inside");

  const CycleReport failed = cycle_.run();
  EXPECT_EQ(failed.outcome, CycleReport::Outcome::Failed);
  EXPECT_EQ(failed.failure.rfind("Unable to create file \"" + exportFile("buchungen.txt"), 0), 0u)
      << failed.failure;
  EXPECT_TRUE(store_.callsOf("markRows").empty());
  EXPECT_EQ(markers(), "0 0 0");
  EXPECT_EQ(readFileBytes(journalPath()), "<missing>");
  EXPECT_EQ(listDir(exportDir()), std::vector<std::string>{"buchungen.txt"});

  std::filesystem::remove_all(exportFile("buchungen.txt"));
  const CycleReport report = cycle_.run();
  EXPECT_EQ(report.outcome, CycleReport::Outcome::Completed) << report.failure;
  EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), kTwoLines);
  EXPECT_EQ(markers(), "999 999 998");
}

TEST_F(ExportCycleOrderTest, MarksRefusedAfterTheFileAreAppliedByTheNextCycleWithoutWritingAgain) {
  store_.failMarkStatement(2);

  const CycleReport failed = cycle_.run();
  EXPECT_EQ(failed.failure,
            "An error occurred while applying the updates in a record: MySQL50Connection1 : Error "
            "executing query: marks refused");
  EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), kTwoLines);
  EXPECT_NE(readFileBytes(journalPath()), "<missing>");
  // The first statement went through, but its transaction did not.
  EXPECT_EQ(markers(), "0 0 0");

  // The payroll system takes the file; the next cycle marks the rows before it reads any.
  std::filesystem::remove(exportFile("buchungen.txt"));
  const CycleReport report = cycle_.run();
  EXPECT_EQ(report.outcome, CycleReport::Outcome::Completed) << report.failure;
  EXPECT_EQ(report.rowsMarkedLate, 3u);
  EXPECT_EQ(report.rowsExported, 0u);
  EXPECT_EQ(report.newLines, 0u);
  EXPECT_EQ(markers(), "999 999 998");
  EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), "<missing>");
  EXPECT_EQ(readFileBytes(journalPath()), "<missing>");
  // The row that fails conversion is met again, and keeps its marker.
  EXPECT_EQ(store_.calls(),
            (std::vector<std::string>{"lockExporters", "requireMarkingAllowed", "fetchPendingRows",
                                      "markRows 998[3] 999[2 1] failed", "unlockExporters",
                                      "lockExporters", "requireMarkingAllowed",
                                      "markRows 998[3] 999[2 1]", "fetchPendingRows", "markRows",
                                      "unlockExporters"}));
}

TEST_F(ExportCycleOrderTest, ReexportRequestIsServedAndItsRowsGoOutInTheSameCycle) {
  const int64_t exported = store_.addBooking(1, "2013-03-28 08:00:00", "I", "999");
  const int64_t outside = store_.addBooking(1, "2013-03-29 08:00:00", "I", "999");
  writeFileBytes(programDirectory() + "/Restoredaten.ini",
                 "[1]\r\nvon=2013-03-28 00:00:00\r\nbis=2013-03-28 23:59:59\r\n");

  const CycleReport report = cycle_.run();

  EXPECT_EQ(report.outcome, CycleReport::Outcome::Completed) << report.failure;
  EXPECT_EQ(report.reexport.state, ReexportOutcome::State::Served);
  EXPECT_EQ(report.reexport.rowsReset, 1u);
  EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")),
            std::string(kTwoLines) + "13-03-28 08:00  1234 01 0000000000\r\n");
  EXPECT_EQ(store_.calls(),
            (std::vector<std::string>{
                "lockExporters", "requireMarkingAllowed",
                "fetchExportedRows 2013-03-28 00:00:00 .. 2013-03-28 23:59:59", "markRows 1[4]",
                "fetchPendingRows", "markRows 999[4 2 1] 998[3]", "unlockExporters"}));
  EXPECT_EQ(markers() + " " + store_.markers({exported, outside}), "999 999 998 999 999");
  EXPECT_EQ(listDir(programDirectory()),
            (std::vector<std::string>{"Datenbank.ini", "Exportstatus.txt", "Konfig.ini",
                                      "Lesestand.txt"}));
}

// A buchungen.sic beside a missing buchungen.txt: left by a stage that was interrupted before its
// write, its lines go back into buchungen.txt; named by a delivered journal, its lines are in the
// buchungen.txt the payroll system took already, and it is dropped.
TEST_F(ExportCycleOrderTest, LeftoverMovedExportFileIsRecoveredUnlessItWasDelivered) {
  struct Case {
    const char* label;
    bool deliveredJournal;
    std::string exportFile;
  } cases[] = {
      {"interrupted before the write", false, kOldLine + std::string(kTwoLines)},
      {"delivered by the write", true, kTwoLines},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    store_.setAllMarkers("0");
    std::filesystem::remove(programDirectory() + "/Lesestand.txt");
    std::filesystem::remove_all(exportDir());
    std::filesystem::create_directories(exportDir());
    writeFileBytes(exportFile("buchungen.sic"), kOldLine);
    if (c.deliveredJournal) {
      MarkJournal journal;
      journal.databaseName = "icdat";
      journal.deliveryFile = exportDir() + "/.buchungen.txt.999999.0.tmp";  // renamed since
      writeMarkJournal(journal, systemPlatform());
    }

    const CycleReport report = cycle_.run();

    EXPECT_EQ(report.outcome, CycleReport::Outcome::Completed) << report.failure;
    EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), c.exportFile);
    EXPECT_EQ(readFileBytes(exportFile("buchungen.sic")), "<missing>");
    EXPECT_EQ(readFileBytes(journalPath()), "<missing>");
    EXPECT_EQ(markers(), "999 999 998");
  }
}

// Each failure of a file the stage writes, one at a time, with the lines of an earlier cycle in
// buchungen.txt (or left in buchungen.sic): a failure before buchungen.txt has the lines marks
// nothing and leaves the earlier lines where the next cycle finds them; a failure after it marks
// the delivered rows at once. Either way the next cycle ends with every line delivered once.
TEST_F(ExportCycleOrderTest, FileFailuresLeaveWhatTheNextCycleCompletes) {
  using Op = FaultPlatform::Operation;
  const std::string settingNote = " (export directory from Konfig.ini [Kestrolan] Exportpfad)";
  const auto cannotCreate = [&](const std::string& path, const char* reason, bool noted = true) {
    return "Unable to create file \"" + path + "\": " + reason + (noted ? settingNote : "");
  };
  const std::string delivered = kOldLine + std::string(kTwoLines);
  struct Case {
    const char* label;
    Op operation;
    std::string name;
    SystemError error;
    const char* earlierLines;  // the file that holds kOldLine before the cycle, if any
    CycleReport::Outcome outcome;
    EarlyEnd earlyEnd;
    std::string failure;
    // After the failed cycle:
    std::string exportFile;
    std::string movedFile;
    std::string markers;
  } cases[] = {
      {"a new buchungen.txt that cannot be written", Op::Write, "buchungen.txt", ENOSPC, nullptr,
       CycleReport::Outcome::Failed, EarlyEnd::None,
       cannotCreate(exportFile("buchungen.txt"), "No space left on device"), "<missing>",
       "<missing>", "0 0 0"},
      {"buchungen.txt that cannot be written", Op::Write, "buchungen.txt", ENOSPC, "buchungen.txt",
       CycleReport::Outcome::Failed, EarlyEnd::None,
       cannotCreate(exportFile("buchungen.txt"), "No space left on device"), "<missing>", kOldLine,
       "0 0 0"},
      {"buchungen.txt that cannot be synced", Op::Sync, "buchungen.txt", EIO, "buchungen.txt",
       CycleReport::Outcome::Failed, EarlyEnd::None,
       cannotCreate(exportFile("buchungen.txt"), "Input/output error"), "<missing>", kOldLine,
       "0 0 0"},
      {"buchungen.txt that cannot be renamed into place", Op::Rename, "buchungen.txt", EACCES,
       "buchungen.txt", CycleReport::Outcome::Failed, EarlyEnd::None,
       cannotCreate(exportFile("buchungen.txt"), "Permission denied"), "<missing>", kOldLine,
       "0 0 0"},
      {"a mark journal that cannot be written", Op::Write, "Markierungen.txt", ENOSPC,
       "buchungen.txt", CycleReport::Outcome::Failed, EarlyEnd::None,
       cannotCreate(journalPath(), "No space left on device", false), "<missing>", kOldLine,
       "0 0 0"},
      {"a mark journal that cannot be renamed into place", Op::Rename, "Markierungen.txt", EACCES,
       "buchungen.txt", CycleReport::Outcome::Failed, EarlyEnd::None,
       cannotCreate(journalPath(), "Permission denied", false), "<missing>", kOldLine, "0 0 0"},
      {"an export directory that cannot be synced after the rename", Op::SyncDirectory,
       exportDir() + "/", EIO, "buchungen.txt", CycleReport::Outcome::Failed, EarlyEnd::None,
       cannotCreate(exportFile("buchungen.txt"), "Input/output error"), delivered, "<missing>",
       "999 999 998"},
      {"a backup that cannot be written", Op::Write, "Sicherung Buchungen.txt", EIO,
       "buchungen.txt", CycleReport::Outcome::Failed, EarlyEnd::None,
       cannotCreate(exportFile("Sicherung Buchungen.txt"), "Input/output error"), delivered,
       "<missing>", "999 999 998"},
      {"a timer.log that cannot be written", Op::Write, "timer.log", ENOSPC, "buchungen.txt",
       CycleReport::Outcome::Failed, EarlyEnd::None,
       cannotCreate(exportFile("timer.log"), "No space left on device"), delivered, "<missing>",
       "999 999 998"},
      {"a fehler.txt that cannot be written", Op::Write, "fehler.txt", ENOSPC, "buchungen.txt",
       CycleReport::Outcome::Failed, EarlyEnd::None,
       cannotCreate(exportFile("fehler.txt"), "No space left on device"), delivered, "<missing>",
       "999 999 998"},
      {"buchungen.txt that cannot be moved aside", Op::RenameAside, "buchungen.sic", EACCES,
       "buchungen.txt", CycleReport::Outcome::EndedEarly, EarlyEnd::ExportFileNotMovedAside, "",
       kOldLine, "<missing>", "0 0 0"},
      {"a leftover buchungen.sic that cannot be renamed back", Op::RenameAside, "buchungen.txt",
       EACCES, "buchungen.sic", CycleReport::Outcome::EndedEarly, EarlyEnd::LeftoverNotRenamedBack,
       "", "<missing>", kOldLine, "0 0 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    startAgain(c.earlierLines);
    platform_.failOn(c.operation, c.name, c.error);

    const CycleReport failed = cycle_.run();

    EXPECT_EQ(platform_.pendingFaults(), 0u);
    EXPECT_EQ(failed.outcome, c.outcome);
    EXPECT_EQ(failed.earlyEnd, c.earlyEnd);
    EXPECT_EQ(failed.failure, c.failure);
    EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), c.exportFile);
    EXPECT_EQ(readFileBytes(exportFile("buchungen.sic")), c.movedFile);
    EXPECT_EQ(readFileBytes(journalPath()), "<missing>");
    EXPECT_EQ(markers(), c.markers);
    EXPECT_EQ(temporaries(), std::vector<std::string>{});

    const CycleReport next = cycle_.run();

    EXPECT_EQ(next.outcome, CycleReport::Outcome::Completed) << next.failure;
    EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")),
              c.earlierLines != nullptr ? delivered : std::string(kTwoLines));
    EXPECT_EQ(readFileBytes(exportFile("buchungen.sic")), "<missing>");
    EXPECT_EQ(readFileBytes(journalPath()), "<missing>");
    EXPECT_EQ(markers(), "999 999 998");
  }
}

// A process killed around each rename of the file stage: the next one (a new process) delivers
// every row once, marks every row, and leaves neither buchungen.sic, a journal, nor a temporary
// file behind.
TEST_F(ExportCycleOrderTest, CrashAroundEachRenameIsMendedByTheNextProcess) {
  using Op = FaultPlatform::Operation;
  using Point = FaultPlatform::CrashPoint;
  struct Case {
    const char* label;
    Op operation;
    const char* name;
    Point point;
    // Whether the crashed cycle's lines reached buchungen.txt: the next cycle then marks its rows
    // from the journal rather than exporting them again.
    bool delivered;
  } cases[] = {
      {"before buchungen.txt is moved aside", Op::RenameAside, "buchungen.sic", Point::BeforeRename,
       false},
      {"after buchungen.txt is moved aside", Op::RenameAside, "buchungen.sic", Point::AfterRename,
       false},
      {"before the journal is renamed into place", Op::Rename, "Markierungen.txt",
       Point::BeforeRename, false},
      {"after the journal is renamed into place", Op::Rename, "Markierungen.txt",
       Point::AfterRename, false},
      {"before buchungen.txt is renamed into place", Op::Rename, "buchungen.txt",
       Point::BeforeRename, false},
      {"after buchungen.txt is renamed into place", Op::Rename, "buchungen.txt", Point::AfterRename,
       true},
      {"after the backup is renamed into place", Op::Rename, "Sicherung Buchungen.txt",
       Point::AfterRename, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    startAgain("buchungen.txt");
    platform_.crashAt(c.operation, c.name, c.point);

    EXPECT_THROW(cycle_.run(), test::SimulatedCrash);
    EXPECT_EQ(markers(), "0 0 0");
    EXPECT_FALSE(store_.exportersLocked());
    platform_.restart();

    const CycleReport next = cycle_.run();

    EXPECT_EQ(next.outcome, CycleReport::Outcome::Completed) << next.failure;
    EXPECT_EQ(next.rowsMarkedLate, c.delivered ? 3u : 0u);
    EXPECT_EQ(next.rowsExported, c.delivered ? 0u : 2u);
    EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), kOldLine + std::string(kTwoLines));
    EXPECT_EQ(readFileBytes(exportFile("buchungen.sic")), "<missing>");
    EXPECT_EQ(readFileBytes(journalPath()), "<missing>");
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    EXPECT_EQ(markers(), "999 999 998");
  }
}

// A re-export request whose files fail: it waits, under the name it has, for the next cycle,
// which serves it once.
TEST_F(ExportCycleOrderTest, ReexportRequestWhoseFileFailsIsServedByTheNextCycle) {
  using Op = FaultPlatform::Operation;
  const std::string request = programDirectory() + "/Restoredaten.ini";
  const std::string served = programDirectory() + "/Restoredaten.in-arbeit.ini";
  struct Case {
    const char* label;
    Op operation;
    const char* name;
    std::string failure;
    std::string waiting;  // the request's file after the failed cycle
    std::string marker;   // of the row in the request's range after the failed cycle
  } cases[] = {
      {"a request that cannot be set aside", Op::Rename, "Restoredaten.in-arbeit.ini",
       "Re-export request \"" + request +
           "\" not served, no row reset: it cannot be renamed to \"" + served +
           "\": Permission denied",
       request, "999"},
      {"a served request that cannot be deleted", Op::Delete, "Restoredaten.in-arbeit.ini",
       "Re-export request \"" + served +
           "\" served, but it cannot be deleted: Permission denied; no booking is exported until "
           "it is deleted",
       served, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    startAgain();
    // Only the row of the range, exported by an earlier cycle.
    MemoryBookingStore store;
    store.addEmployee(1, "1234");
    const int64_t exported = store.addBooking(1, "2013-03-28 08:00:00", "I", "999");
    ExportCycle cycle(store, observer_, clock_, platform_);
    cycle.setRegionalSettings(RegionalSettings::german());
    writeFileBytes(request, "[1]\r\nvon=2013-03-28 00:00:00\r\nbis=2013-03-28 23:59:59\r\n");
    platform_.failOn(c.operation, c.name, EACCES);

    const CycleReport failed = cycle.run();

    EXPECT_EQ(failed.outcome, CycleReport::Outcome::Failed);
    EXPECT_EQ(failed.failure, c.failure);
    EXPECT_NE(readFileBytes(c.waiting), "<missing>");
    EXPECT_EQ(listDir(exportDir()), std::vector<std::string>{});
    EXPECT_EQ(store.marker(exported), c.marker);

    const CycleReport next = cycle.run();

    EXPECT_EQ(next.outcome, CycleReport::Outcome::Completed) << next.failure;
    EXPECT_EQ(next.reexport.state, ReexportOutcome::State::Served);
    EXPECT_EQ(next.rowsExported, 1u);
    EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), "13-03-28 08:00  1234 01 0000000000\r\n");
    EXPECT_EQ(store.marker(exported), "999");
    EXPECT_EQ(readFileBytes(request) + readFileBytes(served), "<missing><missing>");
  }
}

}  // namespace
}  // namespace punchvane
