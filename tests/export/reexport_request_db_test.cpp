// Re-export requests served by export cycles against the real server: the range reset and
// exported again, requests that select nothing, a database failure while serving.

#include <gtest/gtest.h>

#include "export/export_cycle_fixture.h"

namespace punchvane {
namespace {

class ReexportTest : public ExportCycleTest {
 protected:
  void SetUp() override {
    ExportCycleTest::SetUp();
    writeKonfig("Kestrolan");
    db().addEmployee(1, "1234");
    inRange = db().addBooking(1, "2013-03-01 08:00:00", "I", "999");
    alsoInRange = db().addBooking(1, "2013-03-02 08:00:00", "O", "999");
    outside = db().addBooking(1, "2013-06-01 08:00:00", "I", "999");
    neverExported = db().addBooking(1, "2013-03-03 08:00:00", "I", "500");
  }

  std::string requestPath() const { return programDirectory() + "/Restoredaten.ini"; }
  void writeRequest(const std::string& from, const std::string& to) {
    writeFileBytes(requestPath(), "[1]\r\nvon=" + from + "\r\nbis=" + to + "\r\n");
  }

  int inRange = 0, alsoInRange = 0, outside = 0, neverExported = 0;
};

TEST_F(ReexportTest, RangeIsResetAndExportedAgainInTheSameCycle) {
  writeRequest("2013-03-01 00:00:00", "2013-03-31 23:59:59");

  const CycleReport report = runCycle();

  EXPECT_EQ(report.rowsExported, 3u);  // the two reset bookings and the pending one
  EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")),
            "13-03-01 08:00  1234 01 0000000000\r\n"
            "13-03-02 08:00  1234 01 0000000000\r\n"
            "13-03-03 08:00  1234 01 0000000000\r\n");
  EXPECT_EQ(db().marker(inRange), "999");
  EXPECT_EQ(db().marker(outside), "999");
  EXPECT_FALSE(std::filesystem::exists(requestPath()));
}

TEST_F(ReexportTest, RequestsThatSelectNothingResetNothingAndAreConsumed) {
  struct Case {
    const char* label;
    const char* from;
    const char* to;
  } cases[] = {
      {"reversed range", "2013-12-31 00:00:00", "2013-01-01 00:00:00"},
      {"quote injection", "2012-01-01' OR '1'='1", "2012-01-02' OR '1'='1"},
      {"comment injection", "2012-01-01' --", "2012-01-02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    writeRequest(c.from, c.to);
    db().exec("update icdat.checkinout set sensorid = '999' where id <> " +
              std::to_string(neverExported));

    runCycle();

    EXPECT_EQ(db().marker(inRange), "999");
    EXPECT_EQ(db().marker(alsoInRange), "999");
    EXPECT_EQ(db().marker(outside), "999");
    EXPECT_FALSE(std::filesystem::exists(requestPath()));
    std::filesystem::remove(exportFile("buchungen.txt"));
  }
  EXPECT_EQ(db().scalar("select count(*) from icdat.checkinout"), "4");
}

TEST_F(ReexportTest, DatabaseErrorWhileServingLeavesTheRequest) {
  writeRequest("2013-03-01 00:00:00", "2013-03-31 23:59:59");
  db().exec(
      "create trigger icdat.refuse_reset before update on icdat.checkinout for each row "
      "if new.sensorid = '1' then signal sqlstate '45000' set message_text = 'no reset'; end if");

  const CycleReport report = runCycle();

  EXPECT_EQ(report.outcome, CycleReport::Outcome::Failed);
  EXPECT_EQ(report.failure,
            "An error occured while applying the updates in a record: MySQL50Connection1 : Error "
            "executing query: no reset");
  EXPECT_TRUE(std::filesystem::exists(requestPath()));
  EXPECT_EQ(db().marker(inRange), "999");
  EXPECT_EQ(db().marker(neverExported), "500");
}

}  // namespace
}  // namespace punchvane
