// The queries against the real server: fields, NULLs, packets of rows, parameters, the
// changed-row list and how its updates reach the table, and the unit of work.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "db/attendance_database.h"
#include "db/query.h"
#include "support/temp_dir.h"
#include "support/test_database.h"

namespace punchvane {
namespace {

using test::errorText;
using test::TestDatabase;

using Texts = std::vector<std::string>;

// Every test works with two sides: `database`, the code under test, and `db()`, the one test
// server shared by the tests. Expectations about the table or the sent statements go through
// `db()`, so they show what really reached the server and not what the query believes it wrote.
class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db().reset();
    // addBookings() books for this employee, and the export query takes its badgenumber field,
    // "100", from here.
    db().addEmployee(1, "100");
  }

  static TestDatabase& db() { return TestDatabase::instance(); }

  // Bookings of employee 1, one minute apart from 2013-01-01 08:00, oldest first.
  std::vector<int> addBookings(int count, const std::string& sensorid = "0") {
    std::vector<int> ids;
    for (int i = 0; i < count; ++i) {
      char time[32];
      // Minutes carry over into hours: i = 61 gives 09:01. The hour stays below 24 for up to 960
      // bookings, the last of them at 23:59.
      std::snprintf(time, sizeof time, "2013-01-01 %02d:%02d:00", 8 + i / 60, i % 60);
      ids.push_back(db().addBooking(1, time, "0", sensorid));
    }
    return ids;
  }

  // Opens the export query as at start-up: newest booking first, unfiltered.
  Query& openExportQuery() {
    // This also opens the query, so an error in opening is raised here. The reference returned is
    // to a member of the fixture's `database` and stays good for the whole test.
    database.prepareExportQuery();
    return database.exportQuery;
  }

  // Walks the query from the current row to its end, marking each row with `marker`; returns
  // the ids in the order visited.
  static Texts markAll(Query& query, int marker) {
    Texts ids;
    while (!query.eof()) {
      // The id is copied into a string before the cursor moves on. It is dereferenced unchecked,
      // so the query must have an id that is not NULL in each row.
      ids.emplace_back(*query.fieldText("id"));
      query.edit();
      query.setFieldInteger("sensorid", marker);
      // post() only enters the row in the changed-row list. Nothing reaches the table until
      // applyUpdates(), which is why callers can compare the table before and after it.
      query.post();
      query.next();
    }
    return ids;
  }

  static Texts markers(const Texts& ids) {
    Texts values;
    // Reads the table through the test server, past the query and its unapplied changes. A marker
    // without a value becomes the text "NULL", so that a mismatch is readable and nothing empty is
    // dereferenced.
    for (const std::string& id : ids) values.push_back(db().marker(std::stoi(id)).value_or("NULL"));
    return values;
  }

  // The statement that marks the rows `ids` with `marker`.
  static std::string exportUpdate(const std::string& marker, const Texts& ids) {
    std::string list;
    // Statements are compared as whole texts, so the ids must come in the order the query lists
    // them: {"3", "2"} gives "3, 2".
    for (const std::string& id : ids) list += (list.empty() ? "" : ", ") + id;
    return "update checkinout set sensorid = '" + marker + "' where id in (" + list + ")";
  }
  // The statements of one apply: the updates inside a transaction.
  static Texts inTransaction(Texts updates) {
    // `updates` is the function's own copy, so the caller's list stays as it was.
    updates.insert(updates.begin(), "start transaction");
    updates.push_back("commit");
    return updates;
  }

  // Built anew for each test, before SetUp() runs, so no open query or changed-row list is carried
  // from one test into the next.
  AttendanceDatabase database{TestDatabase::instance().settings()};
};

TEST_F(QueryTest, ExportQueryHasItsTenFieldsAndReadsAlongTheOtherColumns) {
  // The expected id "1" needs reset() to start the numbering of the bookings afresh.
  db().exec(
      "insert into checkinout (userid, checktime, checktype, verifycode, SN, sensorid, WorkCode, "
      "Reserved, Memoinfo) values (1, '2013-02-03 04:05:06', 'I', 15, 'SN-77', '12', 'W7', 'r', "
      "'memo')");
  Query& query = openExportQuery();
  EXPECT_EQ(query.fieldNames(), (Texts{"id", "userid", "checktime", "checktype", "verifycode", "SN",
                                       "sensorid", "WorkCode", "Reserved", "badgenumber"}));
  // Some names are spelled in another case than the fields above, such as SENSORID for sensorid:
  // looking up a field ignores case.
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
  for (const auto& [field, value] : expected) EXPECT_EQ(query.fieldText(field), value) << field;
  // Memoinfo was filled by the insert, yet it is none of the ten fixed fields, so the query does
  // not know it. The message starts with the name of the query.
  EXPECT_EQ(errorText([&] { query.fieldText("Memoinfo"); }),
            "SQLQuery1 : Field not found : \"Memoinfo\"");
}

TEST_F(QueryTest, QueryWithoutFixedFieldsNumbersRepeatedColumnNames) {
  db().addBooking(1, "2013-01-01 08:00:00", "0");
  Query& query = database.reexportQuery;
  // Three columns are called userid when case is ignored: one from each table and the computed 7.
  query.setStatement(
      "select *, 7 as UserID from icdat.checkinout as io, icdat.userinfo as ui "
      "where io.userid = ui.userid");
  query.open();
  // The first of them keeps its name and the later ones get _1 and _2. The number is added to the
  // column's own spelling, hence UserID_2 beside userid_1.
  EXPECT_EQ(query.fieldNames(), (Texts{"id", "userid", "checktime", "checktype", "verifycode", "SN",
                                       "sensorid", "WorkCode", "Reserved", "Memoinfo", "userid_1",
                                       "badgenumber", "Name", "Gender", "UserID_2"}));
  EXPECT_EQ(query.fieldText("userid"), "1");
  EXPECT_EQ(query.fieldText("userid_1"), "1");
  EXPECT_EQ(query.fieldText("USERID_2"), "7");
  EXPECT_EQ(query.fieldText("memoinfo"), "memo");
}

TEST_F(QueryTest, WideColumnsKeepEveryValueWhole) {
  // Values beyond 64 KB in one row: the row store needs its wide offsets.
  const std::vector<int> ids = addBookings(3);
  Query& query = database.reexportQuery;
  // For consecutive ids n, n+1 and n+2 this gives 40000 times A, 80000 times B and 120000 times C.
  // The NULL and the short text behind the wide value show that the columns after it are still
  // found at the right place.
  query.setStatement(
      "select id, repeat(char(65 + id - " + std::to_string(ids.front()) + "), 40000 * (1 + id - " +
      std::to_string(ids.front()) +
      ")) as wide, null as missing, 'end' as tail from icdat.checkinout order by id");
  query.open();
  for (size_t i = 0; i < ids.size(); ++i) {
    ASSERT_FALSE(query.eof());
    EXPECT_EQ(query.fieldText("id"), std::to_string(ids[i]));
    EXPECT_EQ(query.fieldText("wide"), std::string(40000 * (i + 1), static_cast<char>('A' + i)));
    EXPECT_EQ(query.fieldText("missing"), std::nullopt);
    EXPECT_EQ(query.fieldText("tail"), "end");
    query.next();
  }
  EXPECT_TRUE(query.eof());
}

TEST_F(QueryTest, NullColumnsReadAsMissingValues) {
  db().addEmployee(2, std::nullopt);
  // The columns left out of the insert become NULL, and employee 2 has no badge number. sensorid
  // is given a value, so one field of the same row must still read as text.
  db().exec(
      "insert into checkinout (userid, checktime, sensorid) values (2, '2013-01-01 08:00:00', "
      "'0')");
  Query& query = openExportQuery();
  for (const char* field :
       {"checktype", "verifycode", "SN", "WorkCode", "Reserved", "badgenumber"}) {
    EXPECT_EQ(query.fieldText(field), std::nullopt) << field;
  }
  EXPECT_EQ(query.fieldText("sensorid"), "0");
}

TEST_F(QueryTest, RowsAreCopiedInPacketsOfTen) {
  addBookings(25);
  Query& query = openExportQuery();
  // The size of the whole result is known at once, while rowCount() counts just the rows copied so
  // far.
  EXPECT_EQ(query.resultRowCount(), 25u);
  std::vector<size_t> counts;
  while (!query.eof()) {
    counts.push_back(query.rowCount());
    query.next();
  }
  // The count is taken on each row before moving on. Rows 1 to 10 see 10 copied rows, rows 11 to
  // 20 see 20, and the last five see 25: the next packet comes only when the cursor steps past the
  // copied rows.
  std::vector<size_t> expected(10, 10);
  expected.insert(expected.end(), 10, 20);
  expected.insert(expected.end(), 5, 25);
  EXPECT_EQ(counts, expected);
  EXPECT_EQ(query.rowCount(), 25u);
}

TEST_F(QueryTest, GridFetchesPacketsAndShowsPostedValues) {
  addBookings(25);
  Query& query = openExportQuery();
  EXPECT_EQ(query.fetchedRowCount(), 10u);
  EXPECT_TRUE(query.canFetchMore());
  // The first call brings the count from 10 to 20, the second adds the remaining five. Neither
  // moves the cursor.
  query.fetchMore();
  query.fetchMore();
  EXPECT_EQ(query.fetchedRowCount(), 25u);
  EXPECT_FALSE(query.canFetchMore());

  // The cursor still stands on the first row; its posted marker shows in the grid.
  query.edit();
  query.setFieldInteger("sensorid", kMarkerFailed);
  query.post();
  const size_t sensorid = 6;
  ASSERT_EQ(query.fieldNames()[sensorid], "sensorid");
  // cell() takes row and column, both from 0. Row 0 shows the posted value though nothing was
  // applied, row 1 is untouched, and row 24 is the oldest booking, as the newest comes first.
  EXPECT_EQ(query.cell(0, sensorid), "998");
  EXPECT_EQ(query.cell(1, sensorid), "0");
  EXPECT_EQ(query.cell(24, 2), "2013-01-01 08:00:00");
}

TEST_F(QueryTest, EmptyResultIsPastItsEndAndSendsNoUpdates) {
  db().recordStatements();
  Query& query = openExportQuery();
  EXPECT_TRUE(query.eof());
  EXPECT_EQ(query.rowCount(), 0u);
  query.applyUpdates();
  database.transaction.commit();
  EXPECT_FALSE(query.active());
  // With no changed rows applyUpdates() does not even start a transaction. The commit closes the
  // query but leaves no statement in the record either.
  EXPECT_EQ(db().recordedStatements(), Texts{kStartupStatement});
}

TEST_F(QueryTest, PostedRowsAreWrittenTogetherInOneTransactionOnlyWhenApplied) {
  const std::vector<int> added = addBookings(8);
  db().recordStatements();
  Query& query = openExportQuery();
  const Texts visited = markAll(query, kMarkerExported);
  ASSERT_EQ(visited.size(), 8u);
  EXPECT_EQ(visited.front(), std::to_string(added.back()));  // newest first
  EXPECT_EQ(query.changedRowCount(), 8u);
  // All eight rows are posted, but the table still holds the old markers.
  EXPECT_EQ(markers(visited), Texts(8, "0"));

  std::vector<std::pair<size_t, size_t>> calls;
  query.applyUpdates([&](size_t written, size_t total) { calls.emplace_back(written, total); });
  // The callback is told the rows written so far and the total. Eight rows fit into one statement,
  // so it is called once.
  EXPECT_EQ(calls, (std::vector<std::pair<size_t, size_t>>{{8, 8}}));
  EXPECT_EQ(query.changedRowCount(), 0u);
  EXPECT_EQ(markers(visited), Texts(8, "999"));

  Texts expected{kStartupStatement};
  for (const std::string& text : inTransaction({exportUpdate("999", visited)})) {
    expected.push_back(text);
  }
  EXPECT_EQ(db().recordedStatements(), expected);
}

TEST_F(QueryTest, RowsAreGroupedByMarkerAndUnchangedRowsAreNotSent) {
  const std::vector<int> ids = addBookings(5);
  // Set before the query opens, so that the row is fetched with 998 and posting 998 to it changes
  // nothing.
  db().exec("update checkinout set sensorid = '998' where id = " + std::to_string(ids[1]));
  db().recordStatements();
  Query& query = openExportQuery();
  Texts visited;
  // Newest first: ids[4] 999, ids[3] 998, ids[2] 999, ids[1] (already 998) 998, ids[0] 998.
  for (int marker : {999, 998, 999, 998, 998}) {
    visited.emplace_back(*query.fieldText("id"));
    query.edit();
    query.setFieldInteger("sensorid", marker);
    query.post();
    query.next();
  }
  query.applyUpdates();
  EXPECT_EQ(markers(visited), (Texts{"999", "998", "999", "998", "998"}));
  EXPECT_EQ(query.changedRowCount(), 0u);
  // One statement goes out per marker, here 999 before 998, with the ids in the order visited.
  // visited[3] already had its marker and is in neither list.
  EXPECT_EQ(
      db().recordedStatements(),
      (Texts{kStartupStatement, "start transaction", exportUpdate("999", {visited[0], visited[2]}),
             exportUpdate("998", {visited[1], visited[4]}), "commit"}));
}

TEST_F(QueryTest, ManyRowsGoAThousandToAStatement) {
  // seq_1_to_2500 is a table of the Sequence engine that MariaDB provides. Each booking gets a
  // second of its own, so the order by time is unambiguous.
  db().exec(
      "insert into checkinout (userid, checktime, checktype, sensorid) select 1, "
      "'2013-01-01 00:00:00' + interval seq second, '0', '0' from seq_1_to_2500");
  db().recordStatements();
  Query& query = openExportQuery();
  const Texts visited = markAll(query, kMarkerExported);
  ASSERT_EQ(visited.size(), 2500u);

  std::vector<std::pair<size_t, size_t>> calls;
  query.applyUpdates([&](size_t written, size_t total) { calls.emplace_back(written, total); });

  EXPECT_EQ(calls,
            (std::vector<std::pair<size_t, size_t>>{{1000, 2500}, {2000, 2500}, {2500, 2500}}));
  EXPECT_EQ(db().scalar("select count(*) from checkinout where sensorid = '999'"), "2500");
  const Texts statements = db().recordedStatements();
  // The six are the opening select, the start of the transaction, three updates of 1000, 1000 and
  // 500 rows, and the commit. Index 2 is therefore the first update and index 4 the last.
  ASSERT_EQ(statements.size(), 6u);
  EXPECT_EQ(statements[2], exportUpdate("999", Texts(visited.begin(), visited.begin() + 1000)));
  EXPECT_EQ(statements[4], exportUpdate("999", Texts(visited.begin() + 2000, visited.end())));
}

TEST_F(QueryTest, PostingARowAgainUpdatesItsEntry) {
  addBookings(2);
  db().recordStatements();
  Query& query = openExportQuery();
  const std::string id(*query.fieldText("id"));
  query.edit();
  query.setFieldInteger("sensorid", kMarkerFailed);
  query.post();
  query.edit();
  query.setFieldInteger("sensorid", kMarkerExported);
  query.post();
  // The second post replaces the marker in the row's existing entry, so a single update with 999
  // is sent and 998 never reaches the server.
  EXPECT_EQ(query.changedRowCount(), 1u);
  EXPECT_EQ(query.fieldText("sensorid"), "999");
  query.applyUpdates();
  Texts expected{kStartupStatement};
  for (const std::string& text : inTransaction({exportUpdate("999", {id})})) {
    expected.push_back(text);
  }
  EXPECT_EQ(db().recordedStatements(), expected);
}

TEST_F(QueryTest, RejectedUpdateWritesNoRowAndKeepsEveryRowListed) {
  db().exec(
      "insert into checkinout (userid, checktime, checktype, sensorid) select 1, "
      "'2013-01-01 00:00:00' + interval seq second, '0', '0' from seq_1_to_2500");
  Query& query = openExportQuery();
  const Texts visited = markAll(query, kMarkerExported);
  // The second statement of three fails: the first one's rows must not stay marked either.
  db().exec(
      "create trigger reject_one before update on checkinout for each row "
      "if old.id = " +
      visited[1500] +
      " then signal sqlstate '45000' set message_text = 'Buchung gesperrt'; end if");

  EXPECT_EQ(errorText([&] { query.applyUpdates(); }),
            "An error occured while applying the updates in a record: MySQL50Connection1 : Error "
            "executing query: Buchung gesperrt");
  // visited[1500] belongs to the second statement, rows 1000 to 1999. The first thousand were
  // already updated by then, and the rollback takes them back to '0'.
  EXPECT_EQ(db().scalar("select count(*) from checkinout where sensorid = '0'"), "2500");
  EXPECT_EQ(query.changedRowCount(), 2500u);

  db().exec("drop trigger reject_one");
  // The list survived the failure, so applying again writes all rows without another edit.
  query.applyUpdates();
  EXPECT_EQ(db().scalar("select count(*) from checkinout where sensorid = '999'"), "2500");
  EXPECT_EQ(query.changedRowCount(), 0u);
}

TEST_F(QueryTest, UpdateOfADeletedRowIsNoFailure) {
  addBookings(2);
  Query& query = openExportQuery();
  const Texts visited = markAll(query, kMarkerExported);
  db().exec("delete from checkinout where id = " + visited[0]);
  // The statement names both ids but matches one row. Fewer rows matched than listed is not an
  // error, and the entry of the deleted row leaves the list too.
  query.applyUpdates();
  EXPECT_EQ(query.changedRowCount(), 0u);
  EXPECT_EQ(db().marker(std::stoi(visited[1])), "999");
}

TEST_F(QueryTest, CloseDiscardsUnappliedChanges) {
  addBookings(3);
  db().recordStatements();
  Query& query = openExportQuery();
  const Texts visited = markAll(query, kMarkerExported);
  query.close();
  EXPECT_EQ(query.changedRowCount(), 0u);
  // close() has emptied the list, so this has nothing to send.
  query.applyUpdates();
  EXPECT_EQ(markers(visited), Texts(3, "0"));
  EXPECT_EQ(db().recordedStatements(), Texts{kStartupStatement});
}

TEST_F(QueryTest, CommitClosesEveryOpenQuery) {
  addBookings(3, "999");
  Query& exportQuery = openExportQuery();
  database.reexportQuery.setParam("d1", "2013-01-01 00:00:00");
  database.reexportQuery.setParam("d2", "2013-12-31 23:59:59");
  database.reexportQuery.open();
  EXPECT_TRUE(exportQuery.active());
  EXPECT_TRUE(database.reexportQuery.active());
  EXPECT_TRUE(database.transaction.running());

  EXPECT_TRUE(database.reexportQuery.active());

  // The commit ends the unit of work for both queries, whichever of them it was meant for; their
  // rows cannot be read on afterwards.
  database.transaction.commit();
  EXPECT_FALSE(exportQuery.active());
  EXPECT_FALSE(database.reexportQuery.active());
  EXPECT_FALSE(database.transaction.running());
}

TEST_F(QueryTest, ReexportQueryResetsTheMarksOfItsRange) {
  const std::vector<int> ids = addBookings(3, "999");
  // Moves the third booking out of the range, so it must keep its 999.
  db().exec("update checkinout set checktime = '2014-06-01 08:00:00' where id = " +
            std::to_string(ids[2]));
  db().recordStatements();
  Query& query = database.reexportQuery;
  query.setParam("d1", "2013-01-01 00:00:00");
  query.setParam("d2", "2013-12-31 23:59:59");
  query.open();
  EXPECT_EQ(query.rowCount(), 2u);
  while (!query.eof()) {
    query.edit();
    query.setFieldInteger("SensorID", kMarkerReset);
    query.post();
    query.next();
  }
  query.applyUpdates();
  EXPECT_EQ(markers({std::to_string(ids[0]), std::to_string(ids[1]), std::to_string(ids[2])}),
            (Texts{"1", "1", "999"}));
  // This query writes the marker as a bare number, sensorid = 1, where the export query puts it in
  // quotes. exportUpdate() therefore does not fit here.
  EXPECT_EQ(db().recordedStatements(),
            (Texts{"select id, sensorid from icdat.checkinout where (checktime between "
                   "'2013-01-01 00:00:00' and '2013-12-31 23:59:59') and (sensorid >= 900)",
                   "start transaction",
                   "update checkinout set sensorid = 1 where id in (" + std::to_string(ids[0]) +
                       ", " + std::to_string(ids[1]) + ")",
                   "commit"}));
}

TEST_F(QueryTest, RangeTextsAreSentAsEscapedLiterals) {
  addBookings(3, "999");
  db().recordStatements();
  Query& query = database.reexportQuery;
  // Unescaped, the quote would end the literal and the rest would be read as a condition. Escaped
  // with backslashes, the whole text stays one value, and no booking lies in the range.
  query.setParam("d1", "x' or 'a'='a");
  query.setParam("d2", "2000-01-01 00:00:00");
  query.open();
  EXPECT_EQ(query.rowCount(), 0u);
  EXPECT_TRUE(query.eof());
  query.close();

  // No parameter is set on this query. Each goes out as Null, and a range with Null bounds holds
  // for no row, although three bookings carry 999.
  Query unset(database.connection, database.transaction, "SQLQuery3");
  unset.setStatement(kReexportStatement);
  unset.open();
  EXPECT_EQ(unset.rowCount(), 0u);

  EXPECT_EQ(db().recordedStatements(),
            (Texts{"select id, sensorid from icdat.checkinout where (checktime between 'x\\' or "
                   "\\'a\\'=\\'a' and '2000-01-01 00:00:00') and (sensorid >= 900)",
                   "select id, sensorid from icdat.checkinout where (checktime between Null and "
                   "Null) and (sensorid >= 900)"}));
}

TEST_F(QueryTest, FailedOpeningLeavesTheQueryWithoutRows) {
  Query& query = database.reexportQuery;
  query.setStatement("select * from icdat.nosuchtable");
  EXPECT_EQ(errorText([&] { query.open(); }),
            "MySQL50Connection1 : Error executing query: Table 'icdat.nosuchtable' doesn't exist");
  EXPECT_FALSE(query.active());
  EXPECT_EQ(query.rowCount(), 0u);
  // A loop that runs until eof() thus ends at once after a failed opening.
  EXPECT_TRUE(query.eof());
}

TEST_F(QueryTest, ColumnMissingFromTheTableIsAFieldNotFound) {
  db().exec("alter table checkinout drop column WorkCode");
  const std::string failure = errorText([&] { openExportQuery(); });
  // The server is shared, so the column goes back to its place after sensorid before the result is
  // examined.
  db().exec("alter table checkinout add column WorkCode varchar(20) after sensorid");
  // The error carries the query's name and not the connection's: the opening itself finds that a
  // fixed field has no column in the result.
  EXPECT_EQ(failure, "SQLQuery1 : Field not found : \"WorkCode\"");
  EXPECT_FALSE(database.exportQuery.active());
}

TEST_F(QueryTest, FilteredOpeningSendsTheStatementNarrowedToTheCutOff) {
  db().recordStatements();
  database.useStartupStatement();
  database.exportQuery.setFiltered(true);
  database.exportQuery.open();
  database.exportQuery.close();
  // The filter takes effect at the next opening, so the query is closed first. The statement set
  // at the start is kept through close() and used again unfiltered.
  database.exportQuery.setFiltered(false);
  database.exportQuery.open();
  EXPECT_EQ(db().recordedStatements(), (Texts{kStartupCycleStatement, kStartupStatement}));
}

}  // namespace
}  // namespace punchvane
