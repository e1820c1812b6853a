/*
 * Reads pending and exported bookings from the attendance database and writes their markers back,
 * all over one connection. The reading methods connect first, send a text built by
 * AttendanceStatements and pass the reply to FetchedRows or to the strict number parser. The
 * cycle's reads share one row filter, which tests the cut-off again and tallies bookings without
 * an employee. markRows() has no connect step of its own; requireMarkingAllowed() prepares the
 * connection and checks the privilege before it. Settings and statement texts change together in
 * useSettings(), so that both name the same database.
 */
#include "db/attendance_database.h"

#include <algorithm>
#include <charconv>
#include <span>
#include <stdexcept>
#include <utility>

#include "db/server_exporter_lock.h"

namespace punchvane {

namespace {

constexpr const char* kStartTransaction = "start transaction";
constexpr const char* kCommit = "commit";
constexpr const char* kRollback = "rollback";

// Ends an unfinished transaction without its changes. Best effort: a lost connection has lost
// the transaction with it, and the server rolls it back by itself.
void rollBack(Connection& connection) noexcept {
  if (!connection.connected()) return;
  try {
    // The callers are handling another failure. An exception leaving this noexcept function would
    // end the program, so it is dropped and the first failure is the one reported.
    connection.execute(kRollback);
  } catch (...) {
  }
}

// The server's error numbers for a statement refused for want of a table's or a column's
// privilege (ER_TABLEACCESS_DENIED_ERROR, ER_COLUMNACCESS_DENIED_ERROR).
constexpr unsigned int kTableAccessDenied = 1142;
constexpr unsigned int kColumnAccessDenied = 1143;

// 'user'@'host' of the account the server matched the login to, as a GRANT names it.
std::string accountOf(Connection& connection) {
  // current_user() gives the account whose privileges apply, which can differ from the login name:
  // a login from one host may match an account for '%'.
  const Result result = connection.select("select current_user()");
  MYSQL_ROW row = result ? mysql_fetch_row(result.get()) : nullptr;
  const std::string account = row != nullptr && row[0] != nullptr ? row[0] : "";
  // Split at the last @, because a user name may contain one and a host does not: a@b@% becomes
  // 'a@b'@'%'.
  const size_t at = account.rfind('@');
  if (at == std::string::npos) return "'" + account + "'";
  return "'" + account.substr(0, at) + "'@'" + account.substr(at + 1) + "'";
}

// `text` as a whole number within 64 bits, as the server sends ids and counts; std::nullopt for
// any other text, the empty one included.
std::optional<int64_t> wholeNumber(std::string_view text) {
  int64_t value = 0;
  // from_chars accepts neither leading blanks nor a plus sign and reports overflow as an error. It
  // stops quietly at the first other character, so the end is compared too: "12a" and "12.0" are
  // refused, "-5" is taken.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<int64_t> selectNumber(Connection& connection, const std::string& sql) {
  const Result result = connection.select(sql);
  MYSQL_ROW row = result ? mysql_fetch_row(result.get()) : nullptr;
  // The lines below rely on fail() raising and not returning, since they read row[0] without
  // another test.
  if (row == nullptr) connection.fail("no result for: " + sql);
  // NULL is an answer of its own, such as max(id) over an empty table, and is kept apart from a
  // missing row.
  if (row[0] == nullptr) return std::nullopt;
  const std::optional<int64_t> value = wholeNumber(row[0]);
  if (!value) connection.fail("not a number (\"" + std::string(row[0]) + "\") for: " + sql);
  return value;
}

std::optional<std::string> markingRefusal(Connection& connection, const std::string& databaseName) {
  try {
    connection.execute(kMarkProbeStatement);
    return std::nullopt;
  } catch (const StatementError& e) {
    // Only a missing privilege becomes an operator's text. A lost connection or a missing table
    // must not be reported as a GRANT to run, so it goes on to the caller.
    if (e.code() != kTableAccessDenied && e.code() != kColumnAccessDenied) throw;
  }
  return markingRefusalText(accountOf(connection), databaseName);
}

// `account` goes in as it stands and must already carry its quotes; the database name is quoted
// here where it needs it.
std::string markingRefusalText(const std::string& account, const std::string& databaseName) {
  return "The database user " + account + " may not mark bookings: GRANT UPDATE (sensorid) ON " +
         sqlIdentifier(databaseName) + ".checkinout TO " + account;
}

std::optional<std::string> readingRefusal(Connection& connection, const std::string& databaseName) {
  // Stops at the first table refused. A user who lacks both grants is told of checkinout, and of
  // userinfo only at the next check.
  for (const char* table : {"checkinout", "userinfo"}) {
    const std::string name = sqlIdentifier(databaseName) + "." + table;
    try {
      // The condition is false for every row, so nothing is transferred, yet the server still
      // checks the right to read the table.
      connection.select("select 1 from " + name + " where 1 = 0");
    } catch (const StatementError& e) {
      if (e.code() != kTableAccessDenied && e.code() != kColumnAccessDenied) throw;
      const std::string account = accountOf(connection);
      return "The database user " + account + " may not read " + name + ": GRANT SELECT ON " +
             name + " TO " + account;
    }
  }
  return std::nullopt;
}

bool passesCutOff(std::optional<std::string_view> checktime) {
  const std::optional<DateTime> time = parseSqlDateTime(checktime);
  // The bound is inclusive: 2012-10-26 10:00:00 passes and 09:59:59 does not. A text that did not
  // parse gives false before the comparison.
  return time && *time >= kCutOff;
}

// `settings` has been moved from by the time the statements are built, so their database name
// comes from the connection. This depends on connection_ being declared before statements_, as
// members are initialised in that order.
AttendanceDatabase::AttendanceDatabase(ConnectionSettings settings, Platform& platform,
                                       ConnectionProbes& probes)
    : connection_(std::move(settings), platform, probes),
      statements_(connection_.settings().databaseName) {}

void AttendanceDatabase::useSettings(const ConnectionSettings& settings) {
  // Equal settings leave the open connection and the statement texts untouched, so calling this
  // before each cycle costs no reconnect.
  if (settings == connection_.settings()) return;
  connection_.useSettings(settings);
  statements_ = AttendanceStatements(settings.databaseName);
}

const std::string& AttendanceDatabase::pendingStatement() const {
  return statements_.pendingSelect();
}

namespace {

// Reads a cycle's select: the rows from the cut-off with an employee; those without one pass
// into `tally` when it is given (and their marker is below 998 and id at or below its bound).
FetchedRows readCycleRows(Connection& connection, const std::string& sql,
                          WithoutEmployeeTally* tally) {
  const std::vector<std::string> fields(std::begin(kPendingFields), std::end(kPendingFields));
  // Positions in kPendingFields, which must follow if the order of the fields changes.
  const size_t id = 0;
  const size_t checktime = 2;
  return FetchedRows::read(
      connection, sql, fields, kExportQueryName,
      [id, checktime, tally](const FetchedRows& rows, RowStore::Row row,
                             std::optional<std::string_view> noEmployee) {
        // The server narrows the rows to the cut-off already; the same test here keeps out what
        // a server might compare otherwise (a checktime text it would never send).
        if (!passesCutOff(rows.valueIn(row, checktime))) return false;
        // The extra column is NULL for a booking with an employee, which is kept. Without one it
        // is "1" for a marker below 998 and "0" for 998: both are dropped, and only "1" can be
        // counted.
        if (!noEmployee) return true;
        if (tally != nullptr && *noEmployee == "1") {
          const std::optional<std::string_view> text = rows.valueIn(row, id);
          const std::optional<int64_t> value = text ? wholeNumber(*text) : std::nullopt;
          // A booking above the bound is left out of the count but is dropped from the rows all
          // the same.
          if (value && *value <= tally->upTo) ++tally->count;
        }
        return false;
      },
      kNoEmployeeColumn);
}

}  // namespace

FetchedRows AttendanceDatabase::fetchPendingRows(PendingScope scope, WithoutEmployeeTally* tally) {
  connection_.connect();
  // This scope takes neither the cut-off nor the row filter, and leaves `tally` as it was.
  if (scope == PendingScope::All) {
    const std::vector<std::string> fields(std::begin(kPendingFields), std::end(kPendingFields));
    return FetchedRows::read(connection_, pendingStatement(), fields, kExportQueryName);
  }
  return readCycleRows(connection_, statements_.pendingCycleSelect(), tally);
}

FetchedRows AttendanceDatabase::fetchPendingRowsIn(int64_t above, const std::vector<int64_t>& ids,
                                                   WithoutEmployeeTally* tally) {
  connection_.connect();
  return readCycleRows(connection_, statements_.pendingRangeSelect(above, ids), tally);
}

// Both bounds are exclusive and limit only the run of ids; the ones listed in `ids` are read even
// when they lie outside it.
FetchedRows AttendanceDatabase::fetchPendingRowsBelow(int64_t above,
                                                      const std::vector<int64_t>& ids,
                                                      int64_t below, WithoutEmployeeTally* tally) {
  connection_.connect();
  return readCycleRows(connection_, statements_.pendingSliceSelect(above, ids, below), tally);
}

std::optional<int64_t> AttendanceDatabase::pendingIdAfter(int64_t above,
                                                          const std::vector<int64_t>& ids,
                                                          size_t count) {
  connection_.connect();
  const Result result = connection_.select(statements_.pendingIdAfter(above, ids, count));
  MYSQL_ROW row = result ? mysql_fetch_row(result.get()) : nullptr;
  // No row means that at most `count` candidates exist, so there is no further id. With candidates
  // 5, 8 and 9 and a count of 2 the answer is 9, which as the exclusive `below` of a slice leaves
  // 5 and 8 in it.
  if (row == nullptr || row[0] == nullptr) return std::nullopt;
  const std::optional<int64_t> value = wholeNumber(row[0]);
  if (!value) connection_.fail("not a number (\"" + std::string(row[0]) + "\") for a slice's end");
  return value;
}

std::vector<int64_t> AttendanceDatabase::pendingIdsFrom(int64_t above,
                                                        const std::vector<int64_t>& ids,
                                                        size_t count) {
  connection_.connect();
  std::vector<int64_t> found;
  connection_.selectRows(
      statements_.pendingIdsFrom(above, ids, count), [](const MYSQL_FIELD*, unsigned int) {},
      [&](MYSQL_ROW values, const unsigned long* lengths) {
        // A NULL id becomes an empty text, which wholeNumber() refuses, so it ends in the failure
        // below and not in a null pointer read.
        const std::string_view text =
            values[0] == nullptr ? std::string_view() : std::string_view(values[0], lengths[0]);
        const std::optional<int64_t> value = wholeNumber(text);
        if (!value)
          connection_.fail("not a number (\"" + std::string(text) + "\") for a pending id");
        found.push_back(*value);
      });
  return found;
}

int64_t AttendanceDatabase::highestId() {
  connection_.connect();
  // max(id) of an empty table is NULL, which arrives here as std::nullopt and becomes 0.
  return selectNumber(connection_, statements_.highestIdSelect()).value_or(0);
}

FetchedRows AttendanceDatabase::fetchExportedRows(std::string_view from, std::string_view to) {
  connection_.connect();
  const std::string sql =
      statements_.exportedRowsSelect(connection_.quote(from), connection_.quote(to));
  return FetchedRows::read(connection_, sql, {"id", "sensorid"}, kReexportQueryName);
}

void AttendanceDatabase::requireMarkingAllowed() {
  // The first statement of a cycle on this connection, which may have waited an interval since
  // the last: a server restarted meanwhile is used again rather than failing the cycle.
  connection_.reconnectIfDropped();
  if (const std::optional<std::string> refusal =
          markingRefusal(connection_, connection_.settings().databaseName)) {
    throw std::runtime_error(*refusal);
  }
}

// Every group belongs to one transaction, so an exception from any statement, from
// `afterStatement` or from the commit undoes the groups already written.
void AttendanceDatabase::markRows(const RowMarks& marks,
                                  const std::function<void(size_t, size_t)>& afterStatement) {
  const size_t total = marks.size();
  if (total == 0) return;
  try {
    connection_.execute(kStartTransaction);
    size_t written = 0;
    for (const RowMarks::Group& group : marks.groups) {
      const std::string number = std::to_string(group.marker);
      // Quoted or bare according to the marks: 900 is sent as '900' when the marker is text.
      const std::string marker = marks.markerIsText ? "'" + number + "'" : number;
      const std::span<const int64_t> ids(group.ids);
      for (size_t first = 0; first < ids.size(); first += kIdsPerMarkStatement) {
        // The last statement of a group takes what is left. At 1000 ids a statement, 2500 ids go
        // out as 1000, 1000 and 500, and `afterStatement` sees 1000, 2000 and 2500 written.
        const size_t last = std::min(ids.size(), first + kIdsPerMarkStatement);
        connection_.execute(statements_.mark(marker, ids.subspan(first, last - first)));
        written += last - first;
        if (afterStatement) afterStatement(written, total);
      }
    }
    connection_.execute(kCommit);
  } catch (const std::exception& e) {
    rollBack(connection_);
    // The new exception keeps only the text, so a caller can no longer tell a StatementError from
    // another failure by its type.
    throw std::runtime_error(kMarkFailureText + std::string(e.what()));
  } catch (...) {
    rollBack(connection_);
    throw;
  }
}

std::unique_ptr<BookingStore> AttendanceDatabase::connectAgain() {
  auto other = std::make_unique<AttendanceDatabase>(connection_.settings(), connection_.platform(),
                                                    connection_.probes());
  // Connected before it is handed over: if this raises, the new object is released and the caller
  // gets the failure, not an unconnected store.
  other->connect();
  return other;
}

std::unique_ptr<ExporterLock> AttendanceDatabase::lockExporters(
    std::chrono::seconds wait, const std::function<std::string()>& localHolder) {
  return std::make_unique<ServerExporterLock>(connection_.settings(), wait, localHolder,
                                              connection_.platform(), connection_.probes());
}

}  // namespace punchvane
