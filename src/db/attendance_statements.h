// The texts of every statement on the attendance tables checkinout and userinfo, built for the
// database that Datenbank.ini's DatabaseName names.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace punchvane {

// The first moment an export cycle takes, as the statements' cut-off condition writes it.
inline constexpr const char kCutOffText[] = "2012-10-26 10:00:00";

// The column of the export cycle's selects that tells a row without an employee
// (AttendanceStatements::pendingCycleSelect).
inline constexpr const char kNoEmployeeColumn[] = "noEmployee";

// A database name as it stands in a statement. A name of only A-Z, a-z, 0-9, "_" and "$" that
// does not begin with a digit (which could read as a number: "1e5") is written as it is; any other
// is quoted with backticks, a backtick inside it doubled, so that no name can end the identifier
// and add to the statement.
std::string sqlIdentifier(std::string_view name);

// The statement texts for one database. Selects and counts name their tables with the database
// (`icdat.checkinout`); the marks name checkinout alone and so go to the session's default
// database, the one Connection::connect() selects from the same DatabaseName. For the database
// icdat every text is the one the program has always sent.
class AttendanceStatements {
 public:
  explicit AttendanceStatements(std::string_view databaseName);

  // The pending bookings' select, of the fields of kPendingFields (markers below 999, newest
  // first), and the form an export cycle sends: narrowed to the cut-off, and joined so that it
  // also returns the rows whose userid has no employee, which the column kNoEmployeeColumn marks
  // (NULL for a row with an employee; 1 for one without and a marker below 998, which the cycle
  // counts; 0 for one without that is marked 998). The cycle keeps the rows with NULL alone.
  const std::string& pendingSelect() const { return pendingSelect_; }
  const std::string& pendingCycleSelect() const { return pendingCycleSelect_; }

  // The count of the pending cycle select's rows with an employee that also meet
  // `markerCondition` (SQL on the columns of io, e.g. "io.sensorid = 998").
  std::string cycleRowCount(std::string_view markerCondition) const;

  // The pending cycle select narrowed to the rows whose id lies above `above` or is one of `ids`:
  // a range of the primary key, so that the server reads those rows alone rather than the table.
  std::string pendingRangeSelect(int64_t above, std::span<const int64_t> ids) const;
  // The same narrowed further to ids below `below`, the ids of `ids` taken whatever they are: one
  // slice of a large backlog.
  std::string pendingSliceSelect(int64_t above, std::span<const int64_t> ids, int64_t below) const;
  // Where a slice of a large backlog ends: of the rows of the range (id above `above` or one of
  // `ids`) with a marker below 999 from the cut-off on, employee or not, the id of the one after
  // the first `count` in id order; no row when there are no more. The server walks the primary key
  // without the join and stops there; the slice holds no more pending rows than that.
  std::string pendingIdAfter(int64_t above, std::span<const int64_t> ids, size_t count) const;
  // The ids of the first `count` of those rows, in id order.
  std::string pendingIdsFrom(int64_t above, std::span<const int64_t> ids, size_t count) const;
  // The count of the rows of pendingRangeSelect with an employee that also meet
  // `markerCondition`.
  std::string rangeRowCount(int64_t above, std::span<const int64_t> ids,
                            std::string_view markerCondition) const;
  // The highest id of checkinout (NULL for an empty table), read from the primary key's end.
  const std::string& highestIdSelect() const { return highestIdSelect_; }
  // The count of the bookings without an employee (withoutEmployeeCount) whose id lies above
  // `above`.
  std::string withoutEmployeeCountAbove(int64_t above) const;

  // The id and sensorid of the exported bookings (markers 900 and above) whose checktime lies
  // between two quoted literals; and their count per day ("YYYY-MM-DD", count), days in order.
  std::string exportedRowsSelect(std::string_view quotedFrom, std::string_view quotedTo) const;
  std::string exportedRowsPerDay(std::string_view quotedFrom, std::string_view quotedTo) const;

  // The rows marked 998 with their employee's badge number (NULL columns ui.* without one):
  // io.id, io.userid, ui.badgenumber, io.checktime, io.checktype, io.WorkCode, ui.userid, newest
  // first.
  const std::string& failedRowsSelect() const { return failedRowsSelect_; }
  // The pending bookings at or after the cut-off whose userid has no employee: their count, and
  // io.id, io.userid, io.checktime newest first.
  std::string withoutEmployeeCount() const;
  std::string withoutEmployeeSelect() const;

  // The statement that sets sensorid to `marker` (a number, or a quoted literal for a text
  // column) on the rows of `ids`.
  std::string mark(std::string_view marker, std::span<const int64_t> ids) const;

 private:
  std::string cycleRows_;        // "from ... where ..." of the pending rows from the cut-off
  std::string cycleReadRows_;    // the same joined for the cycle's selects (employee or not)
  std::string candidateRows_;    // the same of checkinout alone, without the employee
  std::string withoutEmployee_;  // "from ... where ..." of the bookings without an employee
  std::string pendingSelect_;
  std::string pendingCycleSelect_;
  std::string exportedRowsHead_;
  std::string exportedRowsPerDayHead_;
  std::string failedRowsSelect_;
  std::string highestIdSelect_;
};

}  // namespace punchvane
