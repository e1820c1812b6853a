#include "db/attendance_database.h"

#include <utility>

namespace punchvane {

AttendanceDatabase::AttendanceDatabase(ConnectionSettings settings)
    : connection(std::move(settings)),
      exportQuery(connection, transaction, kExportQueryName),
      reexportQuery(connection, transaction, kReexportQueryName) {
  exportQuery.setStatement(kInitialStatement, kInitialCycleStatement);
  exportQuery.setUpdateStatement(kExportUpdateStatement);
  exportQuery.setFieldNames({"id", "userid", "checktime", "checktype", "verifycode", "SN",
                             "sensorid", "WorkCode", "Reserved", "badgenumber"});
  exportQuery.setRecordFilter(&AttendanceDatabase::passesCutOff);
  reexportQuery.setStatement(kReexportStatement);
  reexportQuery.setUpdateStatement(kReexportUpdateStatement);
}

void AttendanceDatabase::prepareExportQuery() {
  // The statement is replaced before anything can fail: a start-up that fails (the server not yet
  // reachable) must not leave later cycles on the initial statement, which skips the rows marked
  // 998 and has no order.
  useStartupStatement();
  connection.connect();
  exportQuery.open();
}

void AttendanceDatabase::useStartupStatement() {
  exportQuery.setStatement(kStartupStatement, kStartupCycleStatement);
}

bool AttendanceDatabase::passesCutOff(const Query& query) {
  // A missing checktime reads as the zero date and time, which lies before the cut-off; a text the
  // server would never send fails the test the same way.
  const std::optional<DateTime> checktime = parseSqlDateTime(query.fieldText("checktime"));
  return checktime && *checktime >= kCutOff;
}

}  // namespace punchvane
