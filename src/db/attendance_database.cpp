#include "db/attendance_database.h"

#include <utility>

namespace punchvane {

AttendanceDatabase::AttendanceDatabase(ConnectionSettings settings)
    : MySQL50Connection1(std::move(settings)),
      SQLQuery1(MySQL50Connection1, SQLTransaction1, "SQLQuery1"),
      SQLQuery2(MySQL50Connection1, SQLTransaction1, "SQLQuery2") {
  SQLQuery1.setStatement(kInitialStatement);
  SQLQuery1.setUpdateStatement(kExportUpdateStatement);
  SQLQuery1.setFieldNames({"id", "userid", "checktime", "checktype", "verifycode", "SN", "sensorid",
                           "WorkCode", "Reserved", "badgenumber"});
  SQLQuery1.setRecordFilter(&AttendanceDatabase::SQLQuery1FilterRecord);
  SQLQuery2.setStatement(kReexportStatement);
  SQLQuery2.setUpdateStatement(kReexportUpdateStatement);
}

void AttendanceDatabase::prepareExportQuery() {
  // The statement is replaced before anything can fail: a start-up that fails (the server not yet
  // reachable) must not leave later cycles on the initial statement, which skips the rows marked
  // 998 and has no order.
  SQLQuery1.close();
  SQLQuery1.setStatement(kStartupStatement);
  MySQL50Connection1.connect();
  SQLQuery1.open();
}

bool AttendanceDatabase::SQLQuery1FilterRecord(const Query& query) {
  // A missing checktime reads as the zero date and time, which lies before the cut-off; a text the
  // server would never send fails the test the same way.
  const std::optional<DateTime> checktime = parseSqlDateTime(query.fieldText("checktime"));
  return checktime && *checktime >= kCutOff;
}

}  // namespace punchvane
