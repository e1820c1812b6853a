// The export query as the program sets it up: its initial and start-up statements, which
// bookings they select and in which order, and the cut-off of its record filter.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/attendance_database.h"
#include "support/test_database.h"

namespace punchvane {
namespace {

using test::TestDatabase;

class AttendanceDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db().reset();
    db().addEmployee(1, "100");
  }

  static TestDatabase& db() { return TestDatabase::instance(); }

  // The ids of the rows the query visits from its current row to its end.
  static std::vector<int> visitedIds(Query& query) {
    std::vector<int> ids;
    while (!query.eof()) {
      ids.push_back(std::stoi(std::string(*query.fieldText("id"))));
      query.next();
    }
    return ids;
  }

  // Opens the export query as an export cycle does: start-up statement, filter on.
  std::vector<int> filteredIds() {
    database.prepareExportQuery();
    database.transaction.commit();
    database.exportQuery.setFiltered(true);
    database.exportQuery.open();
    return visitedIds(database.exportQuery);
  }

  AttendanceDatabase database{TestDatabase::instance().settings()};
};

TEST_F(AttendanceDatabaseTest, StartupShowsPendingBookingsNewestFirstWithoutTheCutOff) {
  const int old = db().addBooking(1, "2011-05-05 07:00:00", "0", "0");
  const int newest = db().addBooking(1, "2015-03-01 16:00:00", "1", "12");
  const int failed = db().addBooking(1, "2014-01-01 08:00:00", "0", "998");
  db().addBooking(1, "2016-01-01 08:00:00", "0", "999");
  const int middle = db().addBooking(1, "2014-07-01 08:00:00", "0", "900");

  database.prepareExportQuery();
  EXPECT_EQ(database.exportQuery.statement(), kStartupStatement);
  EXPECT_EQ(visitedIds(database.exportQuery), (std::vector<int>{newest, middle, failed, old}));
}

TEST_F(AttendanceDatabaseTest, FailedStartupStillLeavesTheStartupStatement) {
  ConnectionSettings unreachable = TestDatabase::instance().settings();
  unreachable.port = "1";
  AttendanceDatabase database(unreachable);

  EXPECT_THROW(database.prepareExportQuery(), std::runtime_error);
  EXPECT_EQ(database.exportQuery.statement(), kStartupStatement);
}

TEST_F(AttendanceDatabaseTest, InitialStatementSelectsMarkersBelow900InServerOrder) {
  const int first = db().addBooking(1, "2015-03-01 16:00:00", "0", "0");
  db().addBooking(1, "2014-01-01 08:00:00", "0", "998");
  db().addBooking(1, "2014-01-01 08:00:00", "0", "900");
  const int last = db().addBooking(1, "2016-01-01 08:00:00", "0", "899");

  EXPECT_EQ(database.exportQuery.statement(), kInitialStatement);
  database.exportQuery.open();
  EXPECT_EQ(visitedIds(database.exportQuery), (std::vector<int>{first, last}));
}

TEST_F(AttendanceDatabaseTest, CutOffLetsThroughBookingsFromItsMomentOn) {
  struct Case {
    const char* label;
    std::optional<std::string> checktime;
    bool passes;
  };
  const Case cases[] = {
      {"exactly the cut-off", "2012-10-26 10:00:00", true},
      {"one second earlier", "2012-10-26 09:59:59", false},
      {"the day before, later in the day", "2012-10-25 23:00:00", false},
      {"years later", "2024-02-29 00:00:00", true},
      {"years earlier", "1999-12-31 23:59:59", false},
      {"no checktime", std::nullopt, false},
  };
  std::vector<int> expected;
  std::vector<std::pair<int, const char*>> labels;
  for (const Case& c : cases) {
    db().exec("insert into checkinout (userid, checktime, sensorid) values (1, " +
              db().literal(c.checktime) + ", '0')");
    const int id = std::stoi(*db().scalar("select last_insert_id()"));
    labels.emplace_back(id, c.label);
    if (c.passes) expected.push_back(id);
  }
  const std::vector<int> passed = filteredIds();
  for (const auto& [id, label] : labels) {
    const bool found = std::find(passed.begin(), passed.end(), id) != passed.end();
    const bool wanted = std::find(expected.begin(), expected.end(), id) != expected.end();
    EXPECT_EQ(found, wanted) << label;
  }
}

TEST_F(AttendanceDatabaseTest, FilteredOpeningCopiesPacketsUntilARowPasses) {
  // In server order: twelve bookings before the cut-off, then thirteen after it. The server
  // leaves out the early ones already, under either statement.
  std::vector<int> late;
  for (int i = 0; i < 12; ++i) db().addBooking(1, "2011-01-01 08:00:00", "0");
  for (int i = 0; i < 13; ++i) late.push_back(db().addBooking(1, "2013-01-01 08:00:00", "0"));
  database.exportQuery.setFiltered(true);
  database.exportQuery.open();
  EXPECT_EQ(database.exportQuery.rowCount(), 10u);
  EXPECT_EQ(visitedIds(database.exportQuery), late);
  EXPECT_EQ(database.exportQuery.rowCount(), 13u);

  // A statement without the server's narrowing: the filter skips the early rows in packets.
  database.exportQuery.setStatement(kInitialStatement);
  database.exportQuery.open();
  EXPECT_EQ(database.exportQuery.rowCount(), 20u);
  EXPECT_EQ(visitedIds(database.exportQuery), late);
  EXPECT_EQ(database.exportQuery.rowCount(), 25u);
}

TEST_F(AttendanceDatabaseTest, BookingWithoutEmployeeIsNeverSelected) {
  const int known = db().addBooking(1, "2013-01-01 08:00:00", "0");
  const int orphan = db().addBooking(77, "2013-01-01 09:00:00", "0");
  EXPECT_EQ(filteredIds(), std::vector<int>{known});
  database.exportQuery.close();
  database.prepareExportQuery();
  EXPECT_EQ(visitedIds(database.exportQuery), std::vector<int>{known});
  EXPECT_EQ(db().marker(orphan), "0");
}

TEST_F(AttendanceDatabaseTest, FailedBookingIsSelectedAgainAndExportedOneIsNot) {
  const int exported = db().addBooking(1, "2013-01-01 08:00:00", "0");
  const int failed = db().addBooking(1, "2013-01-01 09:00:00", "0");
  Query& query = database.exportQuery;
  database.prepareExportQuery();
  while (!query.eof()) {
    query.edit();
    query.setFieldInteger("sensorid", std::stoi(std::string(*query.fieldText("id"))) == failed
                                          ? kMarkerFailed
                                          : kMarkerExported);
    query.post();
    query.next();
  }
  query.applyUpdates();
  database.transaction.commit();
  EXPECT_FALSE(query.active());
  EXPECT_EQ(db().marker(exported), "999");
  EXPECT_EQ(db().marker(failed), "998");

  query.open();
  EXPECT_EQ(visitedIds(query), std::vector<int>{failed});
}

}  // namespace
}  // namespace punchvane
