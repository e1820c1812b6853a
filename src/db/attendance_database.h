// The attendance database as the program uses it (icdat unless Datenbank.ini's DatabaseName names
// another): the pending bookings, the exported bookings of a re-export range, and the markers in
// checkinout.sensorid.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "db/attendance_statements.h"
#include "db/booking_store.h"
#include "db/connection.h"
#include "db/fetched_rows.h"
#include "db/row_marks.h"
#include "util/date_time.h"
#include "util/inherited_names.h"

namespace punchvane {

// The names that failure texts carry in front ("SQLQuery1 : Field not found ..."): the pending
// bookings' select and the re-export's.
inline constexpr const char* kExportQueryName = inherited::kExportQueryName;
inline constexpr const char* kReexportQueryName = inherited::kReexportQueryName;

namespace detail {
constexpr int numberAt(const char* text, int at, int digits) {
  int value = 0;
  for (int i = at; i < at + digits; ++i) value = value * 10 + (text[i] - '0');
  return value;
}
}  // namespace detail

// The first moment an export cycle takes: 26 October 2012 10:00:00, read from the text of the
// statements' cut-off condition (kCutOffText).
inline constexpr DateTime kCutOff{detail::numberAt(kCutOffText, 0, 4),
                                  detail::numberAt(kCutOffText, 5, 2),
                                  detail::numberAt(kCutOffText, 8, 2),
                                  detail::numberAt(kCutOffText, 11, 2),
                                  detail::numberAt(kCutOffText, 14, 2),
                                  detail::numberAt(kCutOffText, 17, 2),
                                  0};

// The fields of a pending booking, in the order of the select.
inline constexpr const char* kPendingFields[] = {
    "id", "userid",   "checktime", "checktype", "verifycode",
    "SN", "sensorid", "WorkCode",  "Reserved",  "badgenumber"};

// Whether the connection's user may mark bookings in checkinout of `databaseName`: a marking
// statement that touches no row (kMarkProbeStatement), which the server refuses as it would
// refuse the marks. std::nullopt when it may; otherwise the operator's text naming the user and
// the grant that is missing:
//   The database user 'x'@'%' may not mark bookings: GRANT UPDATE (sensorid) ON
//   icdat.checkinout TO 'x'@'%'
// Any other failure of the statement is raised as the connection raises it.
inline constexpr const char* kMarkProbeStatement =
    "update checkinout set sensorid = sensorid where 1 = 0";
std::optional<std::string> markingRefusal(Connection& connection, const std::string& databaseName);
// The refusal's text for `account` ('user'@'host', as a GRANT names it).
std::string markingRefusalText(const std::string& account, const std::string& databaseName);

// Whether the connection's user may read the tables the export reads: a select of no row from
// checkinout, then from userinfo. std::nullopt when it may; otherwise the operator's text naming
// the user and the grant that is missing:
//   The database user 'x'@'%' may not read icdat.userinfo: GRANT SELECT ON icdat.userinfo TO
//   'x'@'%'
// Any other failure is raised as the connection raises it.
std::optional<std::string> readingRefusal(Connection& connection, const std::string& databaseName);

// The one value of a select that gives one number (a count, a highest id); std::nullopt for NULL.
// Raises the connection's failure for no row or a value that is no whole number.
std::optional<int64_t> selectNumber(Connection& connection, const std::string& sql);

// Whether a checktime as the server sends it is the cut-off or later. A missing checktime, or a
// text the server would never send, lies before it.
bool passesCutOff(std::optional<std::string_view> checktime);

// Every statement is built for the database of the settings' databaseName (AttendanceStatements),
// the one the connection selects, so reads and marks reach the same tables.
class AttendanceDatabase : public BookingStore {
 public:
  // Its connections reach the system through `platform` and `probes`, which must outlive the
  // database.
  AttendanceDatabase(ConnectionSettings settings, Platform& platform, ConnectionProbes& probes);

  // The statement fetchPendingRows(PendingScope::All) sends.
  const std::string& pendingStatement() const;
  const AttendanceStatements& statements() const { return statements_; }

  // Takes `settings` (Datenbank.ini read anew) for every statement from now on; when they differ,
  // the open connection is closed and the next use connects with them. Not while a statement or
  // a cycle runs.
  void useSettings(const ConnectionSettings& settings);

  // Connects unless connected (Connection::connect()).
  void connect() { connection_.connect(); }
  bool connected() const { return connection_.connected(); }
  const ConnectionSettings& connectionSettings() const { return connection_.settings(); }
  const std::string& databaseName() const override { return connection_.settings().databaseName; }

  // Connects if needed and reads the pending bookings: the fields of PendingField.
  FetchedRows fetchPendingRows(PendingScope scope, WithoutEmployeeTally* tally) override;
  // Connects if needed and reads the pending rows of a range (BookingStore::fetchPendingRowsIn).
  FetchedRows fetchPendingRowsIn(int64_t above, const std::vector<int64_t>& ids,
                                 WithoutEmployeeTally* tally) override;
  // Connects if needed; a slice of the pending rows (BookingStore::fetchPendingRowsBelow).
  FetchedRows fetchPendingRowsBelow(int64_t above, const std::vector<int64_t>& ids, int64_t below,
                                    WithoutEmployeeTally* tally) override;
  // Connects if needed; where a slice ends (BookingStore::pendingIdAfter).
  std::optional<int64_t> pendingIdAfter(int64_t above, const std::vector<int64_t>& ids,
                                        size_t count) override;
  // Connects if needed; the ids of a range's first rows (BookingStore::pendingIdsFrom).
  std::vector<int64_t> pendingIdsFrom(int64_t above, const std::vector<int64_t>& ids,
                                      size_t count) override;
  // Connects if needed; the highest id of checkinout, 0 for an empty table.
  int64_t highestId() override;
  // Connects if needed and reads the fields id and sensorid of the exported bookings (markers 900
  // and above) whose checktime lies between `from` and `to`, both sent as escaped literals.
  FetchedRows fetchExportedRows(std::string_view from, std::string_view to) override;

  // Connects if needed, afresh when the server dropped the connection since its last use
  // (Connection::reconnectIfDropped()); raises markingRefusal()'s text when the user may not mark
  // bookings.
  void requireMarkingAllowed() override;

  // Writes the marks in one server transaction ("start transaction", the statements, "commit"):
  // the ids of a group listed, up to 1000 a statement, groups in their order. Calls
  // `afterStatement` after each statement with the rows written so far and the rows to write.
  // Sends nothing for no marks. On the first failure (or when `afterStatement` raises) the
  // transaction is rolled back, so no row is marked, and the failure is raised as
  // "An error occurred while applying the updates in a record: <failure>".
  void markRows(const RowMarks& marks,
                const std::function<void(size_t written, size_t total)>& afterStatement) override;
  void markRows(const RowMarks& marks) { markRows(marks, {}); }

  // Another AttendanceDatabase with these settings, connected.
  std::unique_ptr<BookingStore> connectAgain() override;

  // The server's named lock (ServerExporterLock), on a connection of its own: it stays held when
  // this one is lost, and goes with the holder or the process.
  std::unique_ptr<ExporterLock> lockExporters(
      std::chrono::seconds wait, const std::function<std::string()>& localHolder) override;

 private:
  Connection connection_;
  AttendanceStatements statements_;
};

}  // namespace punchvane
