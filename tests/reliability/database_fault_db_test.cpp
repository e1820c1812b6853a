// Database faults: the server killed (SIGKILL) in the middle of an export cycle and started again,
// also between the statements that mark the rows. The cycle fails with the database's text, no row
// is marked without its line in the file, and the next cycle of the same program (same connection
// object, as the window keeps it) connects afresh and marks every row whose mark was lost, without
// writing its line a second time.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "db/attendance_database.h"
#include "export/export_cycle.h"
#include "export/start_up.h"
#include "settings/program_dir.h"
#include "support/bulk_bookings.h"
#include "support/program_folder.h"
#include "support/temp_dir.h"
#include "support/test_database.h"
#include "support/test_host.h"

namespace punchvane {
namespace {

using test::readFileBytes;
using test::TempDir;
using test::TestDatabase;
using test::writeFileBytes;

using test::FixedClock;
constexpr DateTime kNow{2024, 1, 15, 8, 30, 0, 0};

// Runs `fault` at the cycle's n-th yield (counted from 1). The cycle yields once after fetching
// the rows, once after each exported row, and once after each marking statement (a statement
// marks up to 1000 rows).
class FaultingObserver : public CycleObserver {
 public:
  void yield() override {
    if (++calls_ == faultAt && fault) fault();
  }
  int faultAt = 0;
  std::function<void()> fault;

 private:
  int calls_ = 0;
};

constexpr int kGoodRows = 2500;  // three update statements
constexpr int kFailingRows = 2;

class DatabaseFaultTest : public ::testing::Test {
 protected:
  void SetUp() override { freshStart(); }

  // An empty table and an empty export directory; the program's position in the old table goes
  // with it.
  void freshStart() {
    db().reset();
    std::filesystem::remove(folder_.file("Lesestand.txt"));
    std::filesystem::remove_all(exportDir());
    folder_.createDirectories();
    folder_.writeKonfig();
    folder_.writeDatenbank({.port = db().port()});
  }

  static TestDatabase& db() { return TestDatabase::instance(); }
  std::string exportDir() const { return folder_.exportDir(); }
  std::string exportFile(const std::string& name) const { return exportDir() + "/" + name; }

  // kGoodRows bookings of badge 1000 one minute apart from 2013-01-01 08:00, then kFailingRows
  // older ones whose badge is no number: the cycle visits the good rows first (newest first).
  // Returns the export file that the good rows give, in line order.
  std::string loadBookings() {
    db().addEmployee(1, "1000");
    db().addEmployee(2, "x");
    test::addBulkBookings(db(), {.count = kGoodRows, .from = "2013-01-01 08:00:00"});
    std::string file;
    for (const auto& row : db().rows("select date_format(checktime, '%y-%m-%d %H:%i') from "
                                     "checkinout order by checktime")) {
      file += *row.at(0) + "  1000 01 0000000000\r\n";
    }
    for (int i = 0; i < kFailingRows; ++i) db().addBooking(2, "2013-01-01 07:00:00", "I");
    return file;
  }

  int rowsWithMarker(const std::string& marker) {
    return std::stoi(
        *db().scalar("select count(*) from checkinout where sensorid = '" + marker + "'"));
  }

  TempDir temp_;
  test::ProgramFolder folder_{temp_.file("program"), temp_.file("export")};
  test::ScopedProgramDir programDir_{folder_.dir()};
  FixedClock clock_{kNow};
};

TEST_F(DatabaseFaultTest, ServerKilledDuringACycleLosesNothing) {
  const std::string kUpdateFailure =
      "An error occurred while applying the updates in a record: MySQL50Connection1 : Error "
      "executing query: ";
  struct Case {
    const char* name;
    int faultAt;        // yield of the cycle at which the server dies
    bool downOneCycle;  // the server stays down for one more cycle
  } cases[] = {
      {"after the select", 1, false},
      {"during the walk", 1 + kGoodRows / 2, false},
      {"between the first and the second update", 1 + kGoodRows + 1, false},
      {"between the second and the third update, back one cycle later", 1 + kGoodRows + 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshStart();
    const std::string expectedFile = loadBookings();
    AttendanceDatabase database(db().settings(), systemPlatform(), systemConnectionProbes());
    startUp(database, StartUpRows::Fetch);
    FaultingObserver pump;
    pump.faultAt = c.faultAt;
    pump.fault = [&] {
      db().stopServer(/*hard=*/true);
      if (!c.downOneCycle) db().startServer();
    };
    ExportCycle cycle(database, pump, clock_, systemPlatform());
    cycle.setRegionalSettings(RegionalSettings::german());

    // The rows were read whole before the server died, so the files are written; the marks go in
    // one transaction, which the server lost with the connection: no row is marked.
    const CycleReport failed = cycle.run();
    EXPECT_EQ(failed.outcome, CycleReport::Outcome::Failed);
    EXPECT_EQ(failed.failure.rfind(kUpdateFailure, 0), 0u) << failed.failure;
    EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), expectedFile);
    if (c.downOneCycle) {
      EXPECT_EQ(cycle.run().failure, "MySQL50Connection1 : Server connect failed. (127.0.0.1:" +
                                         std::to_string(db().port()) + ": " +
                                         test::connectionRefusedReason() + ")");
      EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), expectedFile);
      db().startServer();
    }
    EXPECT_EQ(rowsWithMarker("999"), 0);
    EXPECT_EQ(rowsWithMarker("998"), 0);

    // The next cycle connects afresh and marks every row whose line went in, without writing
    // any line again.
    const CycleReport report = cycle.run();
    EXPECT_EQ(report.outcome, CycleReport::Outcome::Completed);
    EXPECT_EQ(report.rowsMarkedLate, static_cast<size_t>(kGoodRows + kFailingRows));
    EXPECT_EQ(report.rowsExported, 0u);
    EXPECT_EQ(report.newLines, 0u);
    EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), expectedFile);
    EXPECT_EQ(rowsWithMarker("999"), kGoodRows);
    EXPECT_EQ(rowsWithMarker("998"), kFailingRows);
  }
}

// Old installations keep their tables in MyISAM, where the marks of a cycle cannot be rolled
// back: a mark statement that fails half-way leaves the rows it reached marked. Each of those has
// its line in the file already; the other rows stay pending, and the next cycle marks them all
// without writing a line again.
TEST_F(DatabaseFaultTest, MarksFailingHalfWayOnMyIsamLoseNothing) {
  struct Engine {
    explicit Engine(const char* engine) {
      db().exec(std::string("alter table checkinout engine = ") + engine +
                "; alter table userinfo engine = " + engine);
    }
    ~Engine() {
      try {
        db().exec("alter table checkinout engine = InnoDB; alter table userinfo engine = InnoDB");
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
    }
  } myIsam{"MyISAM"};
  ASSERT_EQ(*db().scalar("select engine from information_schema.tables where table_schema = "
                         "'icdat' and table_name = 'checkinout'"),
            "MyISAM");

  const std::string expectedFile = loadBookings();
  // The cycle marks the newest rows first, 1000 to a statement: the second statement holds the
  // rows 501 to 1500 of the table. The server refuses the mark of row 1000 in the middle of it.
  db().exec(
      "create trigger refuse_one_mark before update on checkinout for each row "
      "if new.id = 1000 then signal sqlstate '45000' set message_text = 'mark refused'; end if");
  AttendanceDatabase database(db().settings(), systemPlatform(), systemConnectionProbes());
  startUp(database, StartUpRows::Fetch);
  FaultingObserver pump;
  ExportCycle cycle(database, pump, clock_, systemPlatform());
  cycle.setRegionalSettings(RegionalSettings::german());

  EXPECT_EQ(cycle.run().failure,
            "An error occurred while applying the updates in a record: MySQL50Connection1 : Error "
            "executing query: mark refused");
  EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), expectedFile);
  // The first statement and the part of the second before the refused row stay marked (nothing
  // rolls them back); the refused row and all after it stay pending.
  const int markedHalfWay = rowsWithMarker("999");
  EXPECT_GE(markedHalfWay, 1000);
  EXPECT_LT(markedHalfWay, kGoodRows);
  EXPECT_EQ(*db().marker(1000), "0");
  EXPECT_EQ(rowsWithMarker("0"), kGoodRows + kFailingRows - markedHalfWay);

  db().exec("drop trigger refuse_one_mark");
  const CycleReport report = cycle.run();
  EXPECT_EQ(report.outcome, CycleReport::Outcome::Completed);
  EXPECT_EQ(report.rowsMarkedLate, static_cast<size_t>(kGoodRows + kFailingRows));
  EXPECT_EQ(report.rowsExported, 0u);
  EXPECT_EQ(report.newLines, 0u);
  EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), expectedFile);
  EXPECT_EQ(rowsWithMarker("999"), kGoodRows);
  EXPECT_EQ(rowsWithMarker("998"), kFailingRows);
}

}  // namespace
}  // namespace punchvane
