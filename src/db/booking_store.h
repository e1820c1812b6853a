// The bookings as an export cycle and a re-export request use them: the pending rows, the
// exported rows of a range, the marks, and the lock that keeps exporters of one database apart.
// AttendanceDatabase is the one on the MariaDB server; the tests have one in memory.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "db/fetched_rows.h"
#include "db/row_marks.h"

namespace punchvane {

// Ids in one marking statement: about 8 KB of statement for the ids of bookings, few round trips
// and well below any server's packet limit.
inline constexpr size_t kIdsPerMarkStatement = 1000;

// The text in front of a failure of BookingStore::markRows.
inline constexpr const char* kMarkFailureText =
    "An error occurred while applying the updates in a record: ";

// Another exporter held a lock beyond the wait; the text names the lock and, where known, the
// holder (host, program, pid), and says that nothing was written or marked.
class ExporterBusy : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The exporters' lock of one database, held while the object lives.
class ExporterLock {
 public:
  virtual ~ExporterLock() = default;
};

// What a cycle's read counts besides the rows it returns: the pending bookings (markers below 998,
// from the cut-off on) of its range whose userid has no employee and whose id lies at or below
// `upTo`. A read of the whole table counts them on its way, without a pass of its own.
struct WithoutEmployeeTally {
  int64_t upTo = 0;
  int64_t count = 0;
};

class BookingStore {
 public:
  enum class PendingScope {
    All,        // every row the statement selects (what the window shows after start-up)
    FromCutOff  // only bookings at or after kCutOff, the narrowed statement (an export cycle)
  };

  virtual ~BookingStore() = default;

  // Datenbank.ini's DatabaseName: the database every read and mark reaches, as journals and
  // texts name it.
  virtual const std::string& databaseName() const = 0;

  // Raises the operator's text (markingRefusal) when the user may not mark bookings.
  virtual void requireMarkingAllowed() = 0;

  // The pending bookings (markers below 999, with an employee, newest first): the fields of
  // kPendingFields. A read FromCutOff adds its bookings without an employee to `tally` when one
  // is given.
  virtual FetchedRows fetchPendingRows(PendingScope scope, WithoutEmployeeTally* tally) = 0;
  // The pending rows as fetchPendingRows(FromCutOff) gives them, of those whose id lies above
  // `above` or is one of `ids` alone: what a cycle reads when it knows where the rows that became
  // pending since the last cycle lie (read_position.h). The server reads those rows only.
  virtual FetchedRows fetchPendingRowsIn(int64_t above, const std::vector<int64_t>& ids,
                                         WithoutEmployeeTally* tally) = 0;
  // The pending rows as fetchPendingRowsIn(above, ids) gives them, of those whose id also lies
  // below `below` (the ids of `ids` taken whatever they are): one slice of a large backlog.
  virtual FetchedRows fetchPendingRowsBelow(int64_t above, const std::vector<int64_t>& ids,
                                            int64_t below, WithoutEmployeeTally* tally) = 0;
  // Where a large backlog is cut into slices: of the rows of fetchPendingRowsIn(above, ids)'s
  // range with a marker below 999 from the cut-off on, whether they have an employee or not,
  // the id of the one after the first `count` in id order; std::nullopt when there are no more.
  virtual std::optional<int64_t> pendingIdAfter(int64_t above, const std::vector<int64_t>& ids,
                                                size_t count) = 0;
  // The ids of the first `count` rows of that kind in the range, in id order: all of them when
  // the range holds no more.
  virtual std::vector<int64_t> pendingIdsFrom(int64_t above, const std::vector<int64_t>& ids,
                                              size_t count) = 0;
  // The highest id in checkinout; 0 for an empty table.
  virtual int64_t highestId() = 0;

  // The fields id and sensorid of the exported bookings (markers 900 and above) whose checktime
  // lies between `from` and `to`.
  virtual FetchedRows fetchExportedRows(std::string_view from, std::string_view to) = 0;

  // Writes the marks all or nothing, a statement per kIdsPerMarkStatement ids of a group, groups in
  // their order; calls `afterStatement` after each statement with the rows written so far and the
  // rows to write. Nothing is sent for no marks. On the first failure (or when `afterStatement`
  // raises) no row is marked, and the failure is raised with kMarkFailureText in front: "An error
  // occurred while applying the updates in a record: <failure>".
  virtual void markRows(
      const RowMarks& marks,
      const std::function<void(size_t written, size_t total)>& afterStatement) = 0;

  // A connection of its own to the same database, for marks sent while this store reads on;
  // nullptr when the store offers none. Raises a connect failure.
  virtual std::unique_ptr<BookingStore> connectAgain() { return nullptr; }

  // Takes the exporters' lock of the database, waiting up to `wait`. Raises ExporterBusy when
  // another exporter holds it beyond that, its text naming that holder and adding what
  // `localHolder` tells of the holder of the export directory on this host (empty: unknown).
  virtual std::unique_ptr<ExporterLock> lockExporters(
      std::chrono::seconds wait, const std::function<std::string()>& localHolder) = 0;
};

}  // namespace punchvane
