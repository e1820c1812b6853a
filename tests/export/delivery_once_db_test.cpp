// Each booking reaches buchungen.txt once: a user who may not mark gets nothing written, and the
// rows a cycle delivered but could not mark are marked by the next cycle without writing their
// lines again, whatever point the failure came at.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "export/export_cycle_fixture.h"
#include "export/mark_journal.h"
#include "settings/program_dir.h"
#include "support/test_host.h"

namespace punchvane {
namespace {

using test::listDir;

constexpr const char* kTwoLines =
    "13-01-01 08:00  1234 01 0000000000\r\n13-01-01 08:01  1234 01 0000000000\r\n";

class DeliveryOnceTest : public ExportCycleTest {
 protected:
  void SetUp() override {
    ExportCycleTest::SetUp();
    writeKonfig("Kestrolan");
    db().addEmployee(1, "1234");
    db().addEmployee(2, "x");
    first_ = db().addBooking(1, "2013-01-01 08:00:00", "I");
    second_ = db().addBooking(1, "2013-01-01 08:01:00", "I");
    failing_ = db().addBooking(2, "2013-01-01 09:00:00", "I");
  }
  void TearDown() override { db().exec("drop user if exists 'pv_reader'@'127.0.0.1'"); }

  std::string markers() {
    return *db().marker(first_) + " " + *db().marker(second_) + " " + *db().marker(failing_);
  }
  std::string journalPath() const { return pathInDir(programDirectory(), "Markierungen.txt"); }
  // Files in the export directory, temporary ones included.
  std::vector<std::string> exportFiles() const { return listDir(exportDir()); }

  int first_ = 0, second_ = 0, failing_ = 0;
};

TEST_F(DeliveryOnceTest, UserWhoMayNotMarkGetsNothingWrittenAndIsToldTheGrant) {
  db().exec(
      "create user 'pv_reader'@'127.0.0.1' identified by 'Lese-42'; "
      "grant select on icdat.* to 'pv_reader'@'127.0.0.1'");
  ConnectionSettings reader = db().settings();
  reader.userName = "pv_reader";
  reader.password = "Lese-42";

  for (int cycle = 0; cycle < 2; ++cycle) {
    const CycleReport refused = runCycleWithoutStartUp(reader);
    EXPECT_EQ(refused.outcome, CycleReport::Outcome::Failed);
    EXPECT_EQ(refused.failure,
              "The database user 'pv_reader'@'127.0.0.1' may not mark bookings: GRANT UPDATE "
              "(sensorid) ON icdat.checkinout TO 'pv_reader'@'127.0.0.1'");
    EXPECT_EQ(exportFiles(), std::vector<std::string>{});
    EXPECT_EQ(markers(), "0 0 0");
  }

  // The column alone is enough.
  db().exec("grant update (sensorid) on icdat.checkinout to 'pv_reader'@'127.0.0.1'");
  const CycleReport report = runCycleWithoutStartUp(reader);
  EXPECT_EQ(report.outcome, CycleReport::Outcome::Completed) << report.failure;
  EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), kTwoLines);
  EXPECT_EQ(markers(), "999 999 998");
}

TEST_F(DeliveryOnceTest, MarksRefusedAfterTheFileAreAppliedByTheNextCycleWithoutWritingAgain) {
  // The proof that marks are allowed touches no row, so the trigger lets it pass.
  db().exec(
      "create trigger refuse_marks before update on checkinout for each row "
      "signal sqlstate '45000' set message_text = 'marks refused'");
  const CycleReport failed = runCycle();
  EXPECT_EQ(failed.failure,
            "An error occurred while applying the updates in a record: MySQL50Connection1 : Error "
            "executing query: marks refused");
  EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), kTwoLines);
  EXPECT_TRUE(std::filesystem::exists(journalPath()));
  EXPECT_EQ(markers(), "0 0 0");

  // The payroll system takes the file; the marks go through now.
  std::filesystem::remove(exportFile("buchungen.txt"));
  db().exec("drop trigger refuse_marks");
  const CycleReport report = runNextCycle();
  EXPECT_EQ(report.outcome, CycleReport::Outcome::Completed) << report.failure;
  EXPECT_EQ(report.rowsMarkedLate, 3u);
  EXPECT_EQ(report.rowsExported, 0u);
  EXPECT_EQ(markers(), "999 999 998");
  EXPECT_FALSE(std::filesystem::exists(exportFile("buchungen.txt")));
  EXPECT_FALSE(std::filesystem::exists(journalPath()));
}

// A journal left by a cycle killed around the moment its lines went into buchungen.txt: its rows
// count as delivered exactly when the write's temporary file is gone.
TEST_F(DeliveryOnceTest, JournalOfAKilledCycleIsAppliedOnlyWhenItsLinesWentIn) {
  for (const bool delivered : {false, true}) {
    SCOPED_TRACE(delivered ? "killed after the rename" : "killed before the rename");
    setAllPending();
    std::filesystem::remove_all(exportDir());
    std::filesystem::create_directories(exportDir());
    const std::string temporary = exportDir() + "/.buchungen.txt.999999.0.tmp";
    if (!delivered) writeFileBytes(temporary, kTwoLines);
    // The previous buchungen.txt, moved aside by that cycle: its line went into the new file when
    // that was renamed into place (which the payroll system has taken since).
    constexpr const char* kOldLine = "12-12-12 12:12  0001 01 0000000000\r\n";
    writeFileBytes(exportFile("buchungen.sic"), kOldLine);
    MarkJournal journal;
    journal.databaseName = "icdat";
    journal.deliveryFile = temporary;
    journal.marks.add(999, first_);
    journal.marks.add(999, second_);
    journal.marks.add(998, failing_);
    writeMarkJournal(journal, systemPlatform());

    const CycleReport report = runCycle();
    EXPECT_EQ(report.outcome, CycleReport::Outcome::Completed) << report.failure;
    EXPECT_EQ(report.rowsMarkedLate, delivered ? 3u : 0u);
    EXPECT_EQ(report.rowsExported, delivered ? 0u : 2u);
    EXPECT_EQ(markers(), "999 999 998");
    EXPECT_FALSE(std::filesystem::exists(journalPath()));
    if (delivered) {
      // No line again; the row that fails conversion is met again, as every cycle meets it.
      EXPECT_EQ(exportFiles(), (std::vector<std::string>{"fehler.txt", "timer.log"}));
    } else {
      EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), kOldLine + std::string(kTwoLines));
      EXPECT_FALSE(std::filesystem::exists(temporary));
      EXPECT_FALSE(std::filesystem::exists(exportFile("buchungen.sic")));
    }
  }
}

TEST_F(DeliveryOnceTest, JournalOfAnotherDatabaseStopsTheCycle) {
  MarkJournal journal;
  journal.databaseName = "werk1";
  journal.marks.add(999, first_);
  writeMarkJournal(journal, systemPlatform());
  const std::string before = readFileBytes(journalPath());

  const CycleReport report = runCycle();
  EXPECT_EQ(report.failure,
            "\"" + journalPath() +
                "\" holds the marks of rows delivered from database werk1, but Datenbank.ini "
                "names icdat; nothing was exported. Set DatabaseName back until a cycle has "
                "marked them, or remove the file once they are marked there");
  EXPECT_EQ(exportFiles(), std::vector<std::string>{});
  EXPECT_EQ(markers(), "0 0 0");
  EXPECT_EQ(readFileBytes(journalPath()), before);
}

// A file of the stage fails: before buchungen.txt got the lines nothing is marked; after it, the
// rows are marked at once although the cycle fails. Only a file in the export directory names the
// setting that chose it.
TEST_F(DeliveryOnceTest, FileFailuresBeforeAndAfterTheLinesWentIn) {
  const std::string exportSetting = " (export directory from Konfig.ini [Kestrolan] Exportpfad)";
  struct Case {
    const char* label;
    std::string blocked;  // a directory in the way of this file
    std::string failure;
    const char* markers;
    bool linesDelivered;
  } cases[] = {
      {"buchungen.txt cannot be replaced", exportFile("buchungen.txt"),
       "Unable to create file \"" + exportFile("buchungen.txt") +
           "\": " + test::directoryInTheWayReason() + exportSetting,
       "0 0 0", false},
      {"the journal of marks cannot be written", journalPath(),
       "Unable to create file \"" + journalPath() + "\": " + test::directoryInTheWayReason(),
       "0 0 0", false},
      {"the backup cannot be replaced", exportFile("Sicherung Buchungen.txt"),
       "Unable to create file \"" + exportFile("Sicherung Buchungen.txt") +
           "\": " + test::directoryInTheWayReason() + exportSetting,
       "999 999 998", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    setAllPending();
    std::filesystem::remove_all(exportDir());
    std::filesystem::remove_all(journalPath());
    std::filesystem::create_directories(exportDir());
    std::filesystem::create_directories(c.blocked + "/inside");

    const CycleReport report = runCycle();
    EXPECT_EQ(report.outcome, CycleReport::Outcome::Failed);
    EXPECT_EQ(report.failure, c.failure);
    EXPECT_EQ(markers(), c.markers);
    EXPECT_EQ(std::filesystem::is_directory(journalPath()), c.blocked == journalPath());
    std::vector<std::string> expectedFiles;
    if (c.blocked != journalPath())
      expectedFiles.push_back(c.blocked.substr(exportDir().size() + 1));
    if (c.linesDelivered) {
      EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), kTwoLines);
      expectedFiles = {"Sicherung Buchungen.txt", "buchungen.txt"};
    }
    EXPECT_EQ(exportFiles(), expectedFiles);  // no temporary file left behind
  }
}

}  // namespace
}  // namespace punchvane
