// Reading rows and writing marks against the real server: fields, NULLs, wide values, the
// re-export range as escaped literals, and how marks reach the table (one transaction, grouped by
// marker, a thousand ids a statement, all or nothing).

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "db/attendance_database.h"
#include "support/bulk_bookings.h"
#include "support/temp_dir.h"
#include "support/test_database.h"

namespace punchvane {
namespace {

using test::errorText;
using test::TestDatabase;

using Texts = std::vector<std::string>;

// Each test starts from a reset database that holds one employee. The tests drive `database`, the
// object under test, and use db() to seed the table, to read the marks back and to record the
// statements the server received.
class MarkRowsTest : public ::testing::Test {
 protected:
  // Employee 1 must exist before addBookings runs, because that helper books on userid 1. The
  // first test expects its row to get id 1, so it also relies on reset() starting the ids anew.
  void SetUp() override {
    db().reset();
    db().addEmployee(1, "100");
  }

  static TestDatabase& db() { return TestDatabase::instance(); }

  // Bookings of employee 1, one minute apart from 2013-01-01 08:00, oldest first.
  std::vector<int> addBookings(int count, const std::string& sensorid = "0") {
    std::vector<int> ids;
    // The hour is 8 + i / 60, so i = 75 gives 09:15:00. Counts up to 960 stay within the day; i =
    // 960 would give hour 24, which is no valid time.
    for (int i = 0; i < count; ++i) {
      char time[32];
      std::snprintf(time, sizeof time, "2013-01-01 %02d:%02d:00", 8 + i / 60, i % 60);
      ids.push_back(db().addBooking(1, time, "0", sensorid));
    }
    return ids;
  }
  // For the larger counts that addBookings cannot fit into one day: 2500 rows run to 00:41:40.
  // Distinct times keep the newest-first order definite.
  void addManyBookings(int count) {
    // From 00:00:01 on, a second apart.
    test::addBulkBookings(
        db(), {.count = count, .from = "2013-01-01 00:00:01", .step = "second", .checktype = "0"});
  }

  // The rows as the window's start-up reads them: newest booking first, no cut-off.
  FetchedRows startupRows() {
    return database.fetchPendingRows(AttendanceDatabase::PendingScope::All, nullptr);
  }

  // Marks every row of `rows` with `marker`; returns the ids in row order.
  static std::pair<RowMarks, Texts> markAll(const FetchedRows& rows, int marker) {
    // The id is kept twice: as a number in the marks, and as text in `ids` for building the
    // expected statements. Dereferencing the value relies on id never being NULL.
    RowMarks marks;
    Texts ids;
    for (size_t r = 0; r < rows.size(); ++r) {
      ids.emplace_back(*rows.value(r, rows.fieldIndex("id")));
      marks.add(marker, std::stoll(ids.back()));
    }
    return {marks, ids};
  }

  // A marker that is absent becomes the text "NULL", so it shows up as a difference in the
  // comparison instead of ending the test with an exception.
  static Texts markers(const Texts& ids) {
    Texts values;
    for (const std::string& id : ids) values.push_back(db().marker(std::stoi(id)).value_or("NULL"));
    return values;
  }

  // The statement that marks the rows `ids` with `marker`.
  static std::string exportUpdate(const std::string& marker, const Texts& ids) {
    // The result is compared character for character with what the server received, so the ", "
    // separator, the quotes around the marker and the order of `ids` all count: marker 999 with
    // ids 5 and 3 ends in "sensorid = '999' where id in (5, 3)".
    std::string list;
    for (const std::string& id : ids) list += (list.empty() ? "" : ", ") + id;
    return "update checkinout set sensorid = '" + marker + "' where id in (" + list + ")";
  }

  // GoogleTest builds a new fixture for each test, so every test has its own object, created
  // before SetUp resets the tables.
  AttendanceDatabase database{TestDatabase::instance().settings(), systemPlatform(),
                              systemConnectionProbes()};
};

TEST_F(MarkRowsTest, PendingRowsHaveTheirTenFieldsAndReadAlongTheOtherColumns) {
  db().exec(
      "insert into checkinout (userid, checktime, checktype, verifycode, SN, sensorid, WorkCode, "
      "Reserved, Memoinfo) values (1, '2013-02-03 04:05:06', 'I', 15, 'SN-77', '12', 'W7', 'r', "
      "'memo')");
  const FetchedRows rows = startupRows();
  EXPECT_EQ(rows.fieldNames(), (Texts{"id", "userid", "checktime", "checktype", "verifycode", "SN",
                                      "sensorid", "WorkCode", "Reserved", "badgenumber"}));
  // Some names are spelt in another case than the field list above, such as SENSORID and
  // BadgeNumber: fieldIndex has to find them regardless of case. The badge number 100 comes from
  // the employee added in SetUp.
  const std::pair<const char*, const char*> expected[] = {
      {"id", "1"},
      {"userid", "1"},
      {"checktime", "2013-02-03 04:05:06"},
      {"checktype", "I"},
      {"verifycode", "15"},
      {"SN", "SN-77"},
      {"SENSORID", "12"},
      {"workcode", "W7"},
      {"Reserved", "r"},
      {"BadgeNumber", "100"},
  };
  ASSERT_EQ(rows.size(), 1u);
  for (const auto& [field, value] : expected) {
    EXPECT_EQ(rows.value(0, rows.fieldIndex(field)), value) << field;
  }
  // The inserted row does hold a Memoinfo, but it is not among the fields kept, so asking for it
  // raises an error.
  EXPECT_EQ(errorText([&] { rows.fieldIndex("Memoinfo"); }),
            "SQLQuery1 : Field not found : \"Memoinfo\"");
}

TEST_F(MarkRowsTest, WideColumnsKeepEveryValueWhole) {
  // Values beyond 64 KB in one row: the row store needs its wide offsets.
  const std::vector<int> ids = addBookings(3);
  Connection connection(db().settings(), systemPlatform(), systemConnectionProbes());
  // With consecutive ids the rows hold 40000 times A, 80000 times B and 120000 times C. The NULL
  // and the short text behind the wide column show that the values after it are still found at
  // their right place.
  const FetchedRows rows = FetchedRows::read(
      connection,
      "select id, repeat(char(65 + id - " + std::to_string(ids.front()) + "), 40000 * (1 + id - " +
          std::to_string(ids.front()) +
          ")) as wide, null as missing, 'end' as tail from icdat.checkinout order by id",
      {"id", "wide", "missing", "tail"}, "SQLQuery3");
  ASSERT_EQ(rows.size(), ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(rows.value(i, 0), std::to_string(ids[i]));
    EXPECT_EQ(rows.value(i, 1), std::string(40000 * (i + 1), static_cast<char>('A' + i)));
    EXPECT_EQ(rows.value(i, 2), std::nullopt);
    EXPECT_EQ(rows.value(i, 3), "end");
  }
}

TEST_F(MarkRowsTest, NullColumnsReadAsMissingValues) {
  // An employee without a badge number, so that the column joined from the employee is NULL as
  // well as those the insert leaves out.
  db().addEmployee(2, std::nullopt);
  db().exec(
      "insert into checkinout (userid, checktime, sensorid) values (2, '2013-01-01 08:00:00', "
      "'0')");
  const FetchedRows rows = startupRows();
  ASSERT_EQ(rows.size(), 1u);
  for (const char* field :
       {"checktype", "verifycode", "SN", "WorkCode", "Reserved", "badgenumber"}) {
    EXPECT_EQ(rows.value(0, rows.fieldIndex(field)), std::nullopt) << field;
  }
  EXPECT_EQ(rows.value(0, rows.fieldIndex("sensorid")), "0");
}

TEST_F(MarkRowsTest, NoMarksSendNothing) {
  db().recordStatements();
  const FetchedRows rows = startupRows();
  EXPECT_TRUE(rows.empty());
  database.markRows(RowMarks{});
  // The one statement recorded is the read itself; empty marks do not even open a transaction.
  EXPECT_EQ(db().recordedStatements(), Texts{database.statements().pendingSelect()});
}

TEST_F(MarkRowsTest, MarksAreWrittenByMarkerInOneTransaction) {
  const std::vector<int> added = addBookings(5);
  db().recordStatements();
  const FetchedRows rows = startupRows();
  // Only the ids are wanted here; the marks that cover all rows are dropped and a mixed set is
  // built below.
  auto [unused, visited] = markAll(rows, kMarkerExported);
  ASSERT_EQ(visited.size(), 5u);
  EXPECT_EQ(visited.front(), std::to_string(added.back()));  // newest first
  RowMarks marks;
  // Groups keep the order of their first row, ids the order they were added.
  for (const auto& [index, marker] :
       std::vector<std::pair<int, int>>{{0, 999}, {1, 998}, {2, 999}, {4, 998}}) {
    marks.add(marker, std::stoll(visited[index]));
  }
  // Adding marks changes nothing in the table; that happens in markRows. These look-ups do not
  // appear among the recorded statements either.
  EXPECT_EQ(markers(visited), Texts(5, "0"));

  std::vector<std::pair<size_t, size_t>> calls;
  database.markRows(marks,
                    [&](size_t written, size_t total) { calls.emplace_back(written, total); });

  // The callback gets the running total after each statement: rows 0 and 2 go first with 999, then
  // rows 1 and 4 with 998. Row 3 was given no mark and keeps its 0.
  EXPECT_EQ(calls, (std::vector<std::pair<size_t, size_t>>{{2, 4}, {4, 4}}));
  EXPECT_EQ(markers(visited), (Texts{"999", "998", "999", "0", "998"}));
  EXPECT_EQ(db().recordedStatements(),
            (Texts{database.statements().pendingSelect(), "start transaction",
                   exportUpdate("999", {visited[0], visited[2]}),
                   exportUpdate("998", {visited[1], visited[4]}), "commit"}));
}

TEST_F(MarkRowsTest, ManyRowsGoAThousandToAStatement) {
  addManyBookings(2500);
  db().recordStatements();
  const auto [marks, visited] = markAll(startupRows(), kMarkerExported);
  ASSERT_EQ(visited.size(), 2500u);

  std::vector<std::pair<size_t, size_t>> calls;
  database.markRows(marks,
                    [&](size_t written, size_t total) { calls.emplace_back(written, total); });

  EXPECT_EQ(calls,
            (std::vector<std::pair<size_t, size_t>>{{1000, 2500}, {2000, 2500}, {2500, 2500}}));
  EXPECT_EQ(db().scalar("select count(*) from checkinout where sensorid = '999'"), "2500");
  const Texts statements = db().recordedStatements();
  // The read, the start of the transaction, three updates and the commit; the updates are
  // therefore at indexes 2 to 4.
  ASSERT_EQ(statements.size(), 6u);
  EXPECT_EQ(statements[2], exportUpdate("999", Texts(visited.begin(), visited.begin() + 1000)));
  EXPECT_EQ(statements[3],
            exportUpdate("999", Texts(visited.begin() + 1000, visited.begin() + 2000)));
  EXPECT_EQ(statements[4], exportUpdate("999", Texts(visited.begin() + 2000, visited.end())));
}

TEST_F(MarkRowsTest, RejectedStatementMarksNoRow) {
  addManyBookings(2500);
  const auto [marks, visited] = markAll(startupRows(), kMarkerExported);
  // The second statement of three fails: the first one's rows must not stay marked either.
  db().exec(
      "create trigger reject_one before update on checkinout for each row "
      "if old.id = " +
      visited[1500] +
      " then signal sqlstate '45000' set message_text = 'Buchung gesperrt'; end if");

  EXPECT_EQ(errorText([&] { database.markRows(marks); }),
            "An error occurred while applying the updates in a record: MySQL50Connection1 : Error "
            "executing query: Buchung gesperrt");
  EXPECT_EQ(db().scalar("select count(*) from checkinout where sensorid = '0'"), "2500");

  // The same object and the same marks are used again: a failed attempt must leave both fit for
  // another try.
  db().exec("drop trigger reject_one");
  database.markRows(marks);
  EXPECT_EQ(db().scalar("select count(*) from checkinout where sensorid = '999'"), "2500");
}

TEST_F(MarkRowsTest, FailureOfTheCallerBetweenStatementsMarksNoRow) {
  addManyBookings(1500);
  const auto [marks, visited] = markAll(startupRows(), kMarkerExported);
  // With 1500 rows the callback is called at 1000, between the two updates. An exception thrown
  // there must undo the first update and come out with the same leading text as a server error.
  EXPECT_EQ(errorText([&] {
              database.markRows(marks, [](size_t written, size_t) {
                if (written == 1000) throw std::runtime_error("stopped");
              });
            }),
            "An error occurred while applying the updates in a record: stopped");
  EXPECT_EQ(db().scalar("select count(*) from checkinout where sensorid = '0'"), "1500");
}

TEST_F(MarkRowsTest, MarkOfADeletedRowIsNoFailure) {
  addBookings(2);
  const auto [marks, visited] = markAll(startupRows(), kMarkerExported);
  // The update still names the deleted id and simply matches one row fewer, which must not count
  // as an error.
  db().exec("delete from checkinout where id = " + visited[0]);
  database.markRows(marks);
  EXPECT_EQ(db().marker(std::stoi(visited[1])), "999");
}

TEST_F(MarkRowsTest, ExportedRowsOfARangeAreResetWithTheNumberOne) {
  const std::vector<int> ids = addBookings(3, "999");
  // Moves the third booking out of the range read below, so its 999 has to survive.
  db().exec("update checkinout set checktime = '2014-06-01 08:00:00' where id = " +
            std::to_string(ids[2]));
  db().recordStatements();
  const FetchedRows rows = database.fetchExportedRows("2013-01-01 00:00:00", "2013-12-31 23:59:59");
  ASSERT_EQ(rows.size(), 2u);
  RowMarks marks;
  // Makes the update write the marker as a bare number, sensorid = 1, where the export marks are
  // quoted as '999'. exportUpdate always quotes, so the expected statement is spelt out below.
  marks.markerIsText = false;
  for (size_t r = 0; r < rows.size(); ++r) {
    marks.add(kMarkerReset, std::stoll(std::string(*rows.value(r, rows.fieldIndex("id")))));
  }
  database.markRows(marks);
  EXPECT_EQ(markers({std::to_string(ids[0]), std::to_string(ids[1]), std::to_string(ids[2])}),
            (Texts{"1", "1", "999"}));
  EXPECT_EQ(db().recordedStatements(),
            (Texts{"select id, sensorid from icdat.checkinout where (checktime between "
                   "'2013-01-01 00:00:00' and '2013-12-31 23:59:59') and (sensorid >= 900)",
                   "start transaction",
                   "update checkinout set sensorid = 1 where id in (" + std::to_string(ids[0]) +
                       ", " + std::to_string(ids[1]) + ")",
                   "commit"}));
}

TEST_F(MarkRowsTest, RangeTextsAreSentAsEscapedLiterals) {
  // The bookings carry 999 and so meet the marker condition; an empty answer is then due to the
  // range and not to an empty table.
  addBookings(3, "999");
  db().recordStatements();
  EXPECT_TRUE(database.fetchExportedRows("x' or 'a'='a", "2000-01-01 00:00:00").empty());
  EXPECT_EQ(db().recordedStatements(),
            (Texts{"select id, sensorid from icdat.checkinout where (checktime between 'x\\' or "
                   "\\'a\\'=\\'a' and '2000-01-01 00:00:00') and (sensorid >= 900)"}));
}

TEST_F(MarkRowsTest, RefusedStatementRaisesTheServersText) {
  Connection connection(db().settings(), systemPlatform(), systemConnectionProbes());
  // The server's error comes without the "applying the updates" text that markRows puts in front,
  // and without the query name passed to read.
  EXPECT_EQ(errorText([&] {
              FetchedRows::read(connection, "select * from icdat.nosuchtable", {"id"}, "SQLQuery3");
            }),
            "MySQL50Connection1 : Error executing query: Table 'icdat.nosuchtable' doesn't exist");
}

TEST_F(MarkRowsTest, ColumnMissingFromTheTableIsAFieldNotFound) {
  db().exec("alter table checkinout drop column WorkCode");
  // The text is kept and checked only after the column is back, because the tests share one
  // database. "after sensorid" restores its place in the column order.
  const std::string failure = errorText([&] { startupRows(); });
  db().exec("alter table checkinout add column WorkCode varchar(20) after sensorid");
  EXPECT_EQ(failure, "SQLQuery1 : Field not found : \"WorkCode\"");
}

TEST_F(MarkRowsTest, CycleScopeSendsTheStatementNarrowedToTheCutOff) {
  db().recordStatements();
  // Only the statements matter here, so the rows are ignored. Reading both scopes in turn shows
  // that each picks its own statement.
  database.fetchPendingRows(AttendanceDatabase::PendingScope::FromCutOff, nullptr);
  database.fetchPendingRows(AttendanceDatabase::PendingScope::All, nullptr);
  const AttendanceStatements& statements = database.statements();
  EXPECT_EQ(db().recordedStatements(),
            (Texts{statements.pendingCycleSelect(), statements.pendingSelect()}));
}

}  // namespace
}  // namespace punchvane
