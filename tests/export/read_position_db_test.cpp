// The ways a row becomes pending, against the real server: each found by the cycle that should
// find it (a steady cycle reading the rows since its position, or one reading the whole table),
// and none delivered twice. And that a steady cycle reads the new rows, not the table.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "db/attendance_database.h"
#include "db/connection.h"
#include "export/read_position.h"
#include "export_cycle_fixture.h"

namespace punchvane {
namespace {

constexpr int kHistoryRows = 5000;

class ReadPositionTest : public ExportCycleTest {
 protected:
  // Employee 1 books well; employee 2's badge "x" fails conversion. kHistoryRows exported
  // bookings (ids 1 to kHistoryRows, one a minute from 2013-01-01 00:01), then one that fails.
  void loadHistory() {
    startFreshSite("Kestrolan");
    db().addEmployee(1, "1234");
    db().addEmployee(2, "x");
    db().exec(
        "insert into checkinout (userid, checktime, checktype, verifycode, SN, sensorid, "
        "WorkCode, Reserved) select 1, '2013-01-01' + interval seq minute, 'I', 1, 'SN0001', "
        "'999', '', '' from seq_1_to_" +
        std::to_string(kHistoryRows));
    failing_ = db().addBooking(2, "2014-01-01 09:00:00", "I");
  }

  std::string positionPath() const { return folder_.file(kReadPositionFileName); }
  // Moves the last full read a day and more into the past.
  void agePosition() {
    std::string text = readFileBytes(positionPath());
    const size_t at = text.find("full-scan-at=") + std::string("full-scan-at=").size();
    text.replace(at, text.find('\r', at) - at, "1");
    writeFileBytes(positionPath(), text);
  }
  // Sets a history row back to pending, as another tool might.
  int resetByAnotherTool() {
    db().exec("update checkinout set sensorid = '0' where id = 100");
    return 100;
  }
  int64_t rowsRead() {
    return std::stoll(*db().rows("show global status like 'Rows_read'").at(0).at(1));
  }

  int failing_ = 0;
};

TEST_F(ReadPositionTest, EveryWayARowBecomesPendingIsFoundOnce) {
  struct Case {
    const char* label;
    std::function<int()> makePending;  // returns the row's id
    // The first cycle after it misses the row (it waits for a whole read); `beforeFound` then
    // prepares the cycle that finds it.
    bool missedFirst;
    std::function<void()> beforeFound;
    bool foundByWholeRead;
  } cases[] = {
      {"a new booking",
       [&] { return db().addBooking(1, "2014-02-01 08:00:00", "I"); },
       false,
       {},
       false},
      {"a re-export request",
       [&] {
         writeFileBytes(folder_.file("Restoredaten.ini"),
                        "[1]\r\nvon=2013-01-01 00:10:00\r\nbis=2013-01-01 00:10:59\r\n");
         return 10;
       },
       false,
       {},
       false},
      {"a row marked 998 and mended",
       [&] {
         db().exec("update userinfo set badgenumber = '77' where userid = 2");
         return failing_;
       },
       false,
       {},
       false},
      {"marks refused, applied from the journal",
       [&] {
         const int id = db().addBooking(1, "2014-02-01 08:00:00", "I");
         db().exec(
             "create trigger refuse_marks before update on checkinout for each row "
             "signal sqlstate '45000' set message_text = 'marks refused'");
         EXPECT_EQ(runNextCycle().outcome, CycleReport::Outcome::Failed);
         db().exec("drop trigger refuse_marks");
         return id;
       },
       false,
       {},
       false},
      {"a late commit of a lower id",
       [&] {
         Connection late(db().settings(), systemPlatform(), systemConnectionProbes());
         late.connect();
         late.execute("start transaction");
         late.execute(
             "insert into checkinout (userid, checktime, checktype, sensorid) values "
             "(1, '2014-02-01 08:00:00', 'I', '0')");
         const int id = static_cast<int>(*selectNumber(late, "select last_insert_id()"));
         // A higher id, committed and exported while the lower one is in flight.
         db().addBooking(1, "2014-02-01 08:01:00", "I");
         EXPECT_EQ(runNextCycle().rowsExported, 1u);
         late.execute("commit");
         return id;
       },
       false,
       {},
       false},
      {"reset by another tool, found when the interval has passed",
       [&] { return resetByAnotherTool(); }, true, [&] { agePosition(); }, true},
      {"inserted with a lower id, found at once when asked (--full-scan)",
       [&] {
         db().exec(
             "delete from checkinout where id = 200; insert into checkinout (id, userid, "
             "checktime, checktype, sensorid) values (200, 1, '2013-06-01 08:00:00', 'I', '0')");
         return 200;
       },
       true, [&] { requestFullScan(systemPlatform()); }, true},
      {"the position deleted",
       [&] {
         std::filesystem::remove(positionPath());
         return resetByAnotherTool();
       },
       false,
       {},
       true},
      {"the position damaged",
       [&] {
         std::string text = readFileBytes(positionPath());
         writeFileBytes(positionPath(), text.substr(0, text.size() / 2));
         return resetByAnotherTool();
       },
       false,
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    loadHistory();
    const CycleReport first = runCycle();
    ASSERT_EQ(first.outcome, CycleReport::Outcome::Completed) << first.failure;
    EXPECT_TRUE(first.wholeTableRead);
    EXPECT_EQ(first.rowsFailed, 1u);

    const int id = c.makePending();
    size_t delivered = 0;
    if (c.missedFirst) {
      const CycleReport missed = runNextCycle();
      EXPECT_FALSE(missed.wholeTableRead);
      EXPECT_EQ(missed.rowsExported, 0u);
      EXPECT_EQ(db().marker(id), "0");
      c.beforeFound();
    }
    const CycleReport found = runNextCycle();
    EXPECT_EQ(found.outcome, CycleReport::Outcome::Completed) << found.failure;
    EXPECT_EQ(found.wholeTableRead, c.foundByWholeRead);
    delivered += found.rowsExported + found.rowsMarkedLate;
    EXPECT_EQ(db().marker(id), "999");
    EXPECT_FALSE(std::filesystem::exists(folder_.file(kFullScanRequestFileName)));

    // Nothing comes again, and the row that fails is still tried.
    const CycleReport after = runNextCycle();
    EXPECT_FALSE(after.wholeTableRead);
    delivered += after.rowsExported + after.rowsMarkedLate;
    EXPECT_EQ(delivered, 1u);
    EXPECT_EQ(after.rowsFailed, id == failing_ ? 0u : 1u);
  }
}

TEST_F(ReadPositionTest, SteadyCycleReadsTheNewRowsNotTheTable) {
  loadHistory();
  ASSERT_EQ(runCycle().outcome, CycleReport::Outcome::Completed);
  for (int i = 0; i < 3; ++i)
    db().addBooking(1, "2014-02-01 08:0" + std::to_string(i) + ":00", "I");

  const int64_t before = rowsRead();
  const CycleReport steady = runNextCycle();
  const int64_t read = rowsRead() - before;

  EXPECT_FALSE(steady.wholeTableRead);
  EXPECT_EQ(steady.rowsExported, 3u);
  // The margin below the position, the new rows, the failed one, the marks: far from the table.
  EXPECT_LT(read, kLateCommitMargin + 100) << read;
}

}  // namespace
}  // namespace punchvane
