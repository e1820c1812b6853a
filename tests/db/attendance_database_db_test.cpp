// The pending bookings as the program reads them: which bookings the pending select takes and in
// which order, and the cut-off.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/attendance_database.h"
#include "support/test_database.h"

namespace punchvane {
namespace {

using test::TestDatabase;
using Scope = AttendanceDatabase::PendingScope;

// Runs AttendanceDatabase against the test server and compares the rows it reads with bookings
// inserted beforehand. SetUp empties the database and adds employee 1 with badge number 100, so a
// booking for another user id has no employee. The tests insert rows with chosen times and
// markers, read them back through pendingIds(), cycleIds() or the fetch functions, and compare
// ids. Two rules decide what is read: the marker must lie below 999, and an export cycle also
// leaves out what is older than the cut-off.
class AttendanceDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db().reset();
    db().addEmployee(1, "100");
  }

  static TestDatabase& db() { return TestDatabase::instance(); }

  // The ids of the pending rows, in the order read.
  std::vector<int> pendingIds(Scope scope) {
    // The null tally means that bookings without an employee are not counted in this read.
    const FetchedRows rows = database.fetchPendingRows(scope, nullptr);
    std::vector<int> ids;
    for (size_t r = 0; r < rows.size(); ++r) {
      // The value is dereferenced unchecked, which relies on a booking's id not being null.
      ids.push_back(std::stoi(std::string(*rows.value(r, rows.fieldIndex("id")))));
    }
    return ids;
  }
  // As an export cycle reads them: from the cut-off on.
  std::vector<int> cycleIds() { return pendingIds(Scope::FromCutOff); }

  // GoogleTest builds the fixture before it calls SetUp, so this object exists before the tables
  // are reset.
  AttendanceDatabase database{TestDatabase::instance().settings(), systemPlatform(),
                              systemConnectionProbes()};
};

TEST_F(AttendanceDatabaseTest, PendingSelectTakesBookingsBelow999NewestFirst) {
  // The insertion order differs from the time order, so the expected list can come only from
  // sorting by checktime: 2015, July 2014, January 2014, 2011. The row marked 999 is from 2016 and
  // would come first if it were selected.
  const int old = db().addBooking(1, "2011-05-05 07:00:00", "0", "0");
  const int newest = db().addBooking(1, "2015-03-01 16:00:00", "1", "12");
  const int failed = db().addBooking(1, "2014-01-01 08:00:00", "0", "998");
  db().addBooking(1, "2016-01-01 08:00:00", "0", "999");
  const int middle = db().addBooking(1, "2014-07-01 08:00:00", "0", "900");

  EXPECT_EQ(database.pendingStatement(), database.statements().pendingSelect());
  // Scope::All has no cut-off, hence the booking of 2011 is in the list.
  EXPECT_EQ(pendingIds(Scope::All), (std::vector<int>{newest, middle, failed, old}));
}

TEST_F(AttendanceDatabaseTest, CycleReadCountsTheBookingsWithoutAnEmployeeItPassesOver) {
  struct Case {
    const char* label;
    int userid;
    const char* checktime;
    const char* sensorid;
    bool read;     // among the rows
    bool counted;  // in the tally (whose bound lies below the last case)
  };
  // Of the seven bookings for user 7, three are counted: markers 0, 12 and x, the last because
  // MySQL takes a text without leading digits as 0 when it compares it with a number. The others
  // drop out by marker 998 or 999, by the cut-off or by the bound.
  const Case cases[] = {
      {"an employee's booking", 1, "2015-03-01 16:00:00", "0", true, false},
      {"an employee's failed booking", 1, "2015-03-01 16:00:01", "998", true, false},
      {"no employee", 7, "2015-03-01 16:00:02", "0", false, true},
      {"no employee, a marker of the terminal", 7, "2015-03-01 16:00:03", "12", false, true},
      {"no employee, a text for a marker", 7, "2015-03-01 16:00:04", "x", false, true},
      {"no employee, failed", 7, "2015-03-01 16:00:05", "998", false, false},
      {"no employee, exported", 7, "2015-03-01 16:00:06", "999", false, false},
      {"no employee, before the cut-off", 7, "2011-03-01 16:00:00", "0", false, false},
      {"no employee, beyond the bound", 7, "2015-03-01 16:00:07", "0", false, false},
  };
  std::vector<std::pair<int, const Case*>> added;
  for (const Case& c : cases) {
    added.emplace_back(db().addBooking(c.userid, c.checktime, "0", c.sensorid), &c);
  }
  // Ids grow in insertion order, so one less than the last id takes in every case but the last.
  const int64_t bound = added.back().first - 1;
  struct Read {
    const char* label;
    std::function<FetchedRows(WithoutEmployeeTally*)> read;
  };
  // The three ways of reading must agree. The limits 0 and 1000000 enclose the test's ids, so the
  // range and the slice cover the same bookings as the whole table.
  const Read reads[] = {
      {"the whole table",
       [&](WithoutEmployeeTally* t) { return database.fetchPendingRows(Scope::FromCutOff, t); }},
      {"a range", [&](WithoutEmployeeTally* t) { return database.fetchPendingRowsIn(0, {}, t); }},
      {"a slice",
       [&](WithoutEmployeeTally* t) { return database.fetchPendingRowsBelow(0, {}, 1000000, t); }},
  };
  for (const Read& r : reads) {
    // Each way starts from a count of 0, as the tally is filled in place.
    WithoutEmployeeTally tally{bound, 0};
    const FetchedRows rows = r.read(&tally);
    std::vector<int> ids;
    for (size_t i = 0; i < rows.size(); ++i) ids.push_back(static_cast<int>(rows.id(i, 0)));
    int expectedCount = 0;
    for (const auto& [id, c] : added) {
      EXPECT_EQ(std::find(ids.begin(), ids.end(), id) != ids.end(), c->read)
          << r.label << ": " << c->label;
      expectedCount += c->counted ? 1 : 0;
    }
    EXPECT_EQ(tally.count, expectedCount) << r.label;
    // The cycle's select has a further column, noEmployee, to feed the tally; it must not reach
    // the caller as a field.
    EXPECT_EQ(rows.fieldNames().size(), std::size(kPendingFields)) << r.label;
    EXPECT_EQ(r.read(nullptr).size(), rows.size()) << r.label << ": without a tally";
  }
}

TEST_F(AttendanceDatabaseTest, CutOffLetsThroughBookingsFromItsMomentOn) {
  struct Case {
    const char* label;
    std::optional<std::string> checktime;
    bool passes;
  };
  // The cut-off is 2012-10-26 10:00:00 and belongs to the accepted side. The booking at 23:00 on
  // the day before would pass if the time of day were compared alone. A null checktime fails
  // because a comparison with null is not true in SQL.
  const Case cases[] = {
      {"exactly the cut-off", "2012-10-26 10:00:00", true},
      {"one second earlier", "2012-10-26 09:59:59", false},
      {"the day before, later in the day", "2012-10-25 23:00:00", false},
      {"years later", "2024-02-29 00:00:00", true},
      {"years earlier", "1999-12-31 23:59:59", false},
      {"no checktime", std::nullopt, false},
  };
  std::vector<std::pair<int, const Case*>> added;
  for (const Case& c : cases) {
    db().exec("insert into checkinout (userid, checktime, sensorid) values (1, " +
              db().literal(c.checktime) + ", '0')");
    // last_insert_id() belongs to the server session, so it has to follow its insert on the same
    // connection, before the next insert.
    added.emplace_back(std::stoi(*db().scalar("select last_insert_id()")), &c);
  }
  const std::vector<int> passed = cycleIds();
  for (const auto& [id, c] : added) {
    const bool found = std::find(passed.begin(), passed.end(), id) != passed.end();
    EXPECT_EQ(found, c->passes) << c->label;
  }
}

TEST_F(AttendanceDatabaseTest, BookingWithoutEmployeeIsNeverSelected) {
  const int known = db().addBooking(1, "2013-01-01 08:00:00", "0");
  const int orphan = db().addBooking(77, "2013-01-01 09:00:00", "0");
  EXPECT_EQ(cycleIds(), std::vector<int>{known});
  EXPECT_EQ(pendingIds(Scope::All), std::vector<int>{known});
  // Reading passes over the orphan without marking it, so its marker stays 0.
  EXPECT_EQ(db().marker(orphan), "0");
}

TEST_F(AttendanceDatabaseTest, FailedBookingIsSelectedAgainAndExportedOneIsNot) {
  const int exported = db().addBooking(1, "2013-01-01 08:00:00", "0");
  const int failed = db().addBooking(1, "2013-01-01 09:00:00", "0");
  // One RowMarks carries both markers, so a single markRows() call has to give each row its own
  // value.
  RowMarks marks;
  marks.add(kMarkerExported, exported);
  marks.add(kMarkerFailed, failed);
  database.markRows(marks);
  EXPECT_EQ(db().marker(exported), "999");
  EXPECT_EQ(db().marker(failed), "998");
  EXPECT_EQ(cycleIds(), std::vector<int>{failed});
}

}  // namespace
}  // namespace punchvane
