// A BookingStore in memory, for tests of the export cycle without a server: the tables checkinout
// and userinfo as far as the cycle reads them, the selects with the rules of the statements
// (attendance_statements.h), marks all or nothing per markRows call, faults on demand, and a
// record of every call.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/booking_store.h"

namespace punchvane::test {

class MemoryBookingStore : public BookingStore {
 public:
  // The text a marking statement fails with when no other is given, as the connection words a
  // statement the server refused.
  static constexpr const char* kStatementFailure =
      "MySQL50Connection1 : Error executing query: marks refused";

  explicit MemoryBookingStore(std::string databaseName = "icdat");

  // userinfo: an employee with a badge number (std::nullopt for NULL).
  void addEmployee(int userid, const std::optional<std::string>& badgenumber);
  // checkinout: a booking; returns its id (1, 2, ... in the order added).
  int64_t addBooking(int userid, const std::string& checktime, const std::string& checktype,
                     const std::string& sensorid = "0", const std::string& workCode = "");
  // The sensorid of a booking.
  std::string marker(int64_t id) const;
  // The sensorids of `ids`, joined by blanks: "999 999 998".
  std::string markers(const std::vector<int64_t>& ids) const;
  // Sets the sensorid of every booking.
  void setAllMarkers(const std::string& marker);

  // Faults. The `count`-th marking statement from now (counted from 1) fails with `text`; the
  // markRows call it belongs to marks nothing.
  void failMarkStatement(int count, std::string text = kStatementFailure);
  // requireMarkingAllowed raises markingRefusalText for `account` ('user'@'host'); std::nullopt
  // allows marking again.
  void refuseMarking(std::optional<std::string> account);
  // The next fetch of pending or exported rows raises `text`.
  void failNextFetch(std::string text);
  // Another exporter holds the lock, shown by the server as `holder`; std::nullopt frees it.
  void holdExportersLock(std::optional<std::string> holder);
  // Called as each markRows call begins, before any statement: a test looks at the files there.
  std::function<void()> beforeMarks;

  // What was called, in order: "lockExporters", "unlockExporters", "requireMarkingAllowed",
  // "fetchPendingRows", "fetchExportedRows <from> .. <to>", "markRows 999[1 2] 998[3]" (a call
  // that failed ends in " failed"). A call with no marks is recorded as "markRows".
  const std::vector<std::string>& calls() const { return calls_; }
  // The calls that begin with `name`.
  std::vector<std::string> callsOf(const std::string& name) const;
  // Whether the exporters' lock is held now.
  bool exportersLocked() const { return locked_; }

  const std::string& databaseName() const override { return databaseName_; }
  void requireMarkingAllowed() override;
  FetchedRows fetchPendingRows(PendingScope scope, WithoutEmployeeTally* tally) override;
  // Recorded as "fetchPendingRows" too: the same step of the cycle, over fewer rows.
  FetchedRows fetchPendingRowsIn(int64_t above, const std::vector<int64_t>& ids,
                                 WithoutEmployeeTally* tally) override;
  FetchedRows fetchPendingRowsBelow(int64_t above, const std::vector<int64_t>& ids, int64_t below,
                                    WithoutEmployeeTally* tally) override;
  // Not recorded: a look at where a slice ends, no step of the cycle.
  std::optional<int64_t> pendingIdAfter(int64_t above, const std::vector<int64_t>& ids,
                                        size_t count) override;
  std::vector<int64_t> pendingIdsFrom(int64_t above, const std::vector<int64_t>& ids,
                                      size_t count) override;
  // Not recorded: they read, and change nothing.
  int64_t highestId() override;
  FetchedRows fetchExportedRows(std::string_view from, std::string_view to) override;
  void markRows(const RowMarks& marks,
                const std::function<void(size_t written, size_t total)>& afterStatement) override;
  std::unique_ptr<ExporterLock> lockExporters(
      std::chrono::seconds wait, const std::function<std::string()>& localHolder) override;

 private:
  struct Booking {
    int64_t id = 0;
    int userid = 0;
    std::string checktime;
    std::string checktype;
    std::string sensorid;
    std::string workCode;
  };
  class Lock;

  void takeFetchFault();
  // The cycle's pending rows (fetchPendingRows(FromCutOff)) of those that `wanted` lets through.
  FetchedRows pendingRows(PendingScope scope, const std::function<bool(int64_t id)>& wanted,
                          WithoutEmployeeTally* tally);

  std::string databaseName_;
  std::vector<Booking> bookings_;                        // in the order added
  std::map<int, std::optional<std::string>> employees_;  // userid to badgenumber
  int statementsToFailure_ = 0;                          // 0: none
  std::string statementFailure_;
  std::optional<std::string> refusedAccount_;
  std::optional<std::string> fetchFailure_;
  std::optional<std::string> lockHolder_;
  bool locked_ = false;
  std::vector<std::string> calls_;
};

}  // namespace punchvane::test
