// The export cycle's order against bookings in memory (MemoryBookingStore), with real files in a
// temporary directory: files before marks, marks that failed applied by the next cycle without
// writing again, and the cycles that write and mark nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "export/export_cycle.h"
#include "export/mark_journal.h"
#include "settings/program_dir.h"
#include "support/memory_booking_store.h"
#include "support/temp_dir.h"

namespace punchvane {
namespace {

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

  test::TempDir temp_;
  test::ScopedProgramDir programDir_{temp_.file("prog")};
  MemoryBookingStore store_;
  CycleObserver observer_;
  test::FixedClock clock_{kNow};
  ExportCycle cycle_{store_, observer_, clock_};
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
      {"a fetch that fails",
       [&] { store_.failNextFetch("SQLQuery1 : Field not found : \"WorkCode\""); },
       "SQLQuery1 : Field not found : \"WorkCode\"",
       false,
       {"lockExporters", "requireMarkingAllowed", "fetchPendingRows", "unlockExporters"}},
      {"a journal of another database",
       [&] { writeMarkJournal(foreignJournal); },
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
            "An error occured while applying the updates in a record: MySQL50Connection1 : Error "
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
            (std::vector<std::string>{"Exportstatus.txt", "Konfig.ini"}));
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
    std::filesystem::remove_all(exportDir());
    std::filesystem::create_directories(exportDir());
    writeFileBytes(exportFile("buchungen.sic"), kOldLine);
    if (c.deliveredJournal) {
      MarkJournal journal;
      journal.databaseName = "icdat";
      journal.deliveryFile = exportDir() + "/.buchungen.txt.999999.0.tmp";  // renamed since
      writeMarkJournal(journal);
    }

    const CycleReport report = cycle_.run();

    EXPECT_EQ(report.outcome, CycleReport::Outcome::Completed) << report.failure;
    EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), c.exportFile);
    EXPECT_EQ(readFileBytes(exportFile("buchungen.sic")), "<missing>");
    EXPECT_EQ(readFileBytes(journalPath()), "<missing>");
    EXPECT_EQ(markers(), "999 999 998");
  }
}

}  // namespace
}  // namespace punchvane
