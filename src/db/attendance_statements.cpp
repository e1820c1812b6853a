/*
 * Builds the SQL texts for pending, exported, failed and employee-less bookings and for the marks.
 * The constructor joins the parts that depend only on the database name, and the methods append id
 * ranges, limits and conditions to them. The stored row parts that methods extend end inside a
 * where clause, which is why additions begin with "and". Nothing here talks to the server or
 * escapes values: date literals must arrive quoted, and marker texts and conditions are inserted
 * as they are.
 */
#include "db/attendance_statements.h"

#include <algorithm>

namespace punchvane {

namespace {

// The pending bookings' select names the ten columns of its fields, so that nothing else of the
// two tables (photos, notes, columns of the attendance system's own) crosses the network.
constexpr const char* kPendingFieldsText =
    "select io.id, io.userid, io.checktime, io.checktype, io.verifycode, io.SN, io.sensorid, "
    "io.WorkCode, io.Reserved, ui.badgenumber";
// The cycle's selects add the column that tells a row without an employee.
constexpr const char* kNoEmployeeText = ", if(ui.userid is null, io.sensorid < 998, null) as ";
constexpr const char* kBelow999 = "and (io.sensorid < 999)";
// Leaves a bracket and a quote open; the constructor closes both after the cut-off text.
constexpr const char* kCutOffCondition = "and (io.checktime >= '";
constexpr const char* kNewestFirst = " order by checktime desc";
// The leading bracket closes the one that the heads of the exported selects open before "checktime
// between".
constexpr const char* kExportedInRange = ") and (sensorid >= 900)";
// The id settles the order of bookings with the same checktime, which would otherwise be free to
// vary from one run to the next.
constexpr const char* kNewestRowFirst = " order by io.checktime desc, io.id desc";

bool writtenAsItIs(std::string_view name) {
  const auto plain = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$';
  };
  // A name that begins with a digit may read as a number ("1e5", "0x1a"); it is quoted.
  return !name.empty() && !(name.front() >= '0' && name.front() <= '9') &&
         std::all_of(name.begin(), name.end(), plain);
}

}  // namespace

std::string sqlIdentifier(std::string_view name) {
  if (writtenAsItIs(name)) return std::string(name);
  std::string quoted = "`";
  for (const char c : name) {
    // A backquote inside the name is doubled, so that it does not end the quoted identifier early.
    if (c == '`') quoted += '`';
    quoted += c;
  }
  return quoted + "`";
}

// The texts are fixed from here on; another database needs a new object, as
// AttendanceDatabase::useSettings() makes one.
AttendanceStatements::AttendanceStatements(std::string_view databaseName) {
  const std::string database = sqlIdentifier(databaseName);
  const std::string checkinout = database + ".checkinout";
  const std::string userinfo = database + ".userinfo";
  const std::string cutOff = kCutOffCondition + std::string(kCutOffText) + "')";
  const std::string pendingTables =
      "from " + checkinout + " as io, " + userinfo + " as ui where (io.userid = ui.userid) ";
  // Joined on equal user ids, so bookings without an employee drop out of the counts built on this
  // part.
  cycleRows_ = pendingTables + kBelow999 + " " + cutOff;
  // Reads checkinout alone. Its ids therefore include bookings without an employee, which the
  // cycle's read has to sort out afterwards.
  candidateRows_ = "from " + checkinout + " as io where (io.sensorid < 999) " + cutOff;
  // Has no cut-off, unlike the cycle's select: older bookings that are still pending appear here
  // too.
  pendingSelect_ = std::string(kPendingFieldsText) + " " + pendingTables + kBelow999 + kNewestFirst;
  // The left join keeps a booking without an employee and gives it NULL in the ui columns; the
  // extra column and the "ui.userid is null" test depend on that.
  const std::string employeeIfAny =
      "from " + checkinout + " as io left join " + userinfo + " as ui on (io.userid = ui.userid) ";
  // Ends without an order, so that the range and slice selects can add their id condition before
  // it.
  cycleReadRows_ = std::string(kPendingFieldsText) + kNoEmployeeText + kNoEmployeeColumn + " " +
                   employeeIfAny + "where (io.sensorid < 999) " + cutOff;
  pendingCycleSelect_ = cycleReadRows_ + kNewestFirst;
  exportedRowsHead_ = "select id, sensorid from " + checkinout + " where (checktime between ";
  exportedRowsPerDayHead_ = "select date_format(checktime, '%Y-%m-%d'), count(*) from " +
                            checkinout + " where (checktime between ";
  failedRowsSelect_ =
      "select io.id, io.userid, ui.badgenumber, io.checktime, io.checktype, io.WorkCode, "
      "ui.userid " +
      employeeIfAny + "where (io.sensorid = 998)" + kNewestRowFirst;
  highestIdSelect_ = "select max(id) from " + checkinout;
  withoutEmployee_ = employeeIfAny + "where (ui.userid is null) and (io.sensorid < 998) " + cutOff;
}

std::string AttendanceStatements::cycleRowCount(std::string_view markerCondition) const {
  // The brackets keep a condition with "or" in it together; without them it would loosen the
  // cut-off and the marker bound joined by "and".
  return "select count(*) " + cycleRows_ + " and (" + std::string(markerCondition) + ")";
}

namespace {

// "((io.id > 12) or (io.id in (3, 7)))": a condition of the primary key alone, which the server
// answers with a range read; `lowest` is the first part, "(io.id > 12)" or a range of its own.
std::string idRange(const std::string& lowest, std::span<const int64_t> ids) {
  std::string condition = "(" + lowest;
  // The list is left out when there are no ids, as "in ()" is a syntax error to the server.
  if (!ids.empty()) {
    condition += " or (io.id in (";
    for (size_t i = 0; i < ids.size(); ++i) {
      if (i > 0) condition += ", ";
      condition += std::to_string(ids[i]);
    }
    condition += "))";
  }
  // The outer brackets hold the "or" together when callers join this to other conditions with
  // "and".
  return condition + ")";
}

std::string idRange(int64_t above, std::span<const int64_t> ids) {
  return idRange("(io.id > " + std::to_string(above) + ")", ids);
}

}  // namespace

std::string AttendanceStatements::pendingRangeSelect(int64_t above,
                                                     std::span<const int64_t> ids) const {
  return cycleReadRows_ + " and " + idRange(above, ids) + kNewestFirst;
}

std::string AttendanceStatements::pendingSliceSelect(int64_t above, std::span<const int64_t> ids,
                                                     int64_t below) const {
  // For above 12, below 40 and the id 3 the whole condition reads (((io.id > 12) and (io.id < 40))
  // or (io.id in (3))).
  const std::string between =
      "((io.id > " + std::to_string(above) + ") and (io.id < " + std::to_string(below) + "))";
  return cycleReadRows_ + " and " + idRange(between, ids) + kNewestFirst;
}

std::string AttendanceStatements::pendingIdAfter(int64_t above, std::span<const int64_t> ids,
                                                 size_t count) const {
  // The offset skips `count` ids in ascending order and the limit takes the next one; with `count`
  // or fewer candidates the server returns no row.
  return "select io.id " + candidateRows_ + " and " + idRange(above, ids) +
         " order by io.id limit 1 offset " + std::to_string(count);
}

std::string AttendanceStatements::pendingIdsFrom(int64_t above, std::span<const int64_t> ids,
                                                 size_t count) const {
  // Ascending order makes these the lowest ids of the range; fewer than `count` come back when the
  // range runs out.
  return "select io.id " + candidateRows_ + " and " + idRange(above, ids) +
         " order by io.id limit " + std::to_string(count);
}

std::string AttendanceStatements::rangeRowCount(int64_t above, std::span<const int64_t> ids,
                                                std::string_view markerCondition) const {
  return "select count(*) " + cycleRows_ + " and " + idRange(above, ids) + " and (" +
         std::string(markerCondition) + ")";
}

std::string AttendanceStatements::withoutEmployeeCountAbove(int64_t above) const {
  return "select count(*) " + withoutEmployee_ + " and (io.id > " + std::to_string(above) + ")";
}

std::string AttendanceStatements::exportedRowsSelect(std::string_view quotedFrom,
                                                     std::string_view quotedTo) const {
  // "between" includes both ends, so a booking made exactly at either time belongs to the range.
  return exportedRowsHead_ + std::string(quotedFrom) + " and " + std::string(quotedTo) +
         kExportedInRange;
}

std::string AttendanceStatements::exportedRowsPerDay(std::string_view quotedFrom,
                                                     std::string_view quotedTo) const {
  // The 1 stands for the first selected column, the day. A day without exported bookings yields no
  // row, not a count of zero.
  return exportedRowsPerDayHead_ + std::string(quotedFrom) + " and " + std::string(quotedTo) +
         kExportedInRange + " group by 1 order by 1";
}

std::string AttendanceStatements::withoutEmployeeCount() const {
  return "select count(*) " + withoutEmployee_;
}

std::string AttendanceStatements::withoutEmployeeSelect() const {
  return "select io.id, io.userid, io.checktime " + withoutEmployee_ + kNewestRowFirst;
}

std::string AttendanceStatements::mark(std::string_view marker,
                                       std::span<const int64_t> ids) const {
  // No database in front of checkinout: the statement goes to the session's default database,
  // which Connection::connect() selects (mysql_select_db) from the same DatabaseName whose name
  // the selects carry, on every connect, before any statement is sent.
  std::string sql = "update checkinout set sensorid = ";
  sql += marker;
  sql += " where id in (";
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += std::to_string(ids[i]);
  }
  sql += ')';
  return sql;
}

}  // namespace punchvane
