/*
 * Keeps bookings and employees in two containers and answers the export cycle's calls from them.
 * The recorded calls go into one list, so a test can check their order, and a fetch or marking
 * call enters it before any fault is raised. The pending fetches share one filter and differ only
 * in the ids they let through. Marking rewrites the sensorid that this filter reads, so a marked
 * row can drop out of the next fetch. Faults are armed beforehand and raised by the call they
 * concern, while the lock object reports its own release back to the store.
 */
#include "support/memory_booking_store.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <utility>

#include "db/attendance_database.h"
#include "db/server_exporter_lock.h"

namespace punchvane::test {

namespace {

// A marker as the server compares the text column with a number: its leading number, 0 for none.
double markerValue(const std::string& sensorid) { return std::strtod(sensorid.c_str(), nullptr); }

// A bound of a range as the server reads a date literal against checktime: a date alone is its
// first moment, a time without seconds has none.
std::string fullDateTime(std::string_view bound) {
  // Both steps run in turn: a date of 10 characters becomes 19 in the first and is left alone by
  // the second, while 16 characters gain only the seconds. Any other length stays as given.
  std::string text(bound);
  if (text.size() == 10) text += " 00:00:00";
  if (text.size() == 16) text += ":00";
  return text;
}

}  // namespace

// Held while the object lives; tells the store when it goes.
class MemoryBookingStore::Lock : public ExporterLock {
 public:
  // The lock keeps a reference, so the store must outlive it.
  explicit Lock(MemoryBookingStore& store) : store_(store) { store_.locked_ = true; }
  ~Lock() override {
    store_.locked_ = false;
    store_.calls_.push_back("unlockExporters");
  }

 private:
  MemoryBookingStore& store_;
};

MemoryBookingStore::MemoryBookingStore(std::string databaseName)
    : databaseName_(std::move(databaseName)) {}

void MemoryBookingStore::addEmployee(int userid, const std::optional<std::string>& badgenumber) {
  // Adding a userid again replaces its badge number. An employee with std::nullopt still counts as
  // one, because the reads look for the key and not for the badge.
  employees_[userid] = badgenumber;
}

int64_t MemoryBookingStore::addBooking(int userid, const std::string& checktime,
                                       const std::string& checktype, const std::string& sensorid,
                                       const std::string& workCode) {
  // Ids follow the size of the list, which stays free of gaps and duplicates because bookings are
  // only ever appended.
  const int64_t id = static_cast<int64_t>(bookings_.size()) + 1;
  bookings_.push_back(Booking{id, userid, checktime, checktype, sensorid, workCode});
  return id;
}

std::string MemoryBookingStore::marker(int64_t id) const {
  for (const Booking& booking : bookings_) {
    if (booking.id == id) return booking.sensorid;
  }
  // An unknown id raises instead of giving an empty text, so a wrong id in a test cannot pass for
  // an empty marker.
  throw std::out_of_range("no booking " + std::to_string(id));
}

std::string MemoryBookingStore::markers(const std::vector<int64_t>& ids) const {
  std::string text;
  for (const int64_t id : ids) text += (text.empty() ? "" : " ") + marker(id);
  return text;
}

void MemoryBookingStore::setAllMarkers(const std::string& marker) {
  for (Booking& booking : bookings_) booking.sensorid = marker;
}

void MemoryBookingStore::failMarkStatement(int count, std::string text) {
  // The count runs on across markRows calls until it is used up. With 3, a call of two statements
  // goes through and the first statement of the next one fails.
  statementsToFailure_ = count;
  statementFailure_ = std::move(text);
}

void MemoryBookingStore::refuseMarking(std::optional<std::string> account) {
  refusedAccount_ = std::move(account);
}

void MemoryBookingStore::failNextFetch(std::string text) { fetchFailure_ = std::move(text); }

void MemoryBookingStore::holdExportersLock(std::optional<std::string> holder) {
  lockHolder_ = std::move(holder);
}

std::vector<std::string> MemoryBookingStore::callsOf(const std::string& name) const {
  std::vector<std::string> found;
  for (const std::string& call : calls_) {
    // rfind with position 0 tests the beginning only, so "markRows" finds "markRows 999[1 2]"
    // whatever follows the name.
    if (call.rfind(name, 0) == 0) found.push_back(call);
  }
  return found;
}

void MemoryBookingStore::requireMarkingAllowed() {
  calls_.push_back("requireMarkingAllowed");
  // The refusal stays in force for later calls until refuseMarking(std::nullopt), unlike a fetch
  // fault, which is used up by one fetch.
  if (refusedAccount_)
    throw std::runtime_error(markingRefusalText(*refusedAccount_, databaseName_));
}

void MemoryBookingStore::takeFetchFault() {
  if (!fetchFailure_) return;
  // The text is moved out and the fault cleared before the throw, so the fetch after the failed
  // one works again.
  const std::string text = std::move(*fetchFailure_);
  fetchFailure_.reset();
  throw std::runtime_error(text);
}

FetchedRows MemoryBookingStore::fetchPendingRows(PendingScope scope, WithoutEmployeeTally* tally) {
  calls_.push_back("fetchPendingRows");
  takeFetchFault();
  // The empty function lets every id through. The tally is passed on for the cut-off scope only;
  // in another scope the caller's count stays untouched.
  return pendingRows(scope, {}, scope == PendingScope::FromCutOff ? tally : nullptr);
}

FetchedRows MemoryBookingStore::fetchPendingRowsIn(int64_t above, const std::vector<int64_t>& ids,
                                                   WithoutEmployeeTally* tally) {
  calls_.push_back("fetchPendingRows");
  takeFetchFault();
  return pendingRows(
      PendingScope::FromCutOff,
      [&](int64_t id) { return id > above || std::find(ids.begin(), ids.end(), id) != ids.end(); },
      tally);
}

FetchedRows MemoryBookingStore::fetchPendingRowsBelow(int64_t above,
                                                      const std::vector<int64_t>& ids,
                                                      int64_t below, WithoutEmployeeTally* tally) {
  calls_.push_back("fetchPendingRows");
  takeFetchFault();
  return pendingRows(
      PendingScope::FromCutOff,
      [&](int64_t id) {
        // `above` and `below` are both exclusive, and `ids` are taken whatever the bounds say.
        // With above 5, below 9 and ids {2}, the rows 2, 6, 7 and 8 can come back, but not 9.
        return (id > above && id < below) || std::find(ids.begin(), ids.end(), id) != ids.end();
      },
      tally);
}

std::optional<int64_t> MemoryBookingStore::pendingIdAfter(int64_t above,
                                                          const std::vector<int64_t>& ids,
                                                          size_t count) {
  // One id more than `count` is asked for, as that extra one is the answer. With pending ids 4, 7,
  // 9 and a count of 2 the result is 9, which fits as the exclusive `below` of
  // fetchPendingRowsBelow; with a count of 3 nothing follows and the result is std::nullopt.
  const std::vector<int64_t> found = pendingIdsFrom(above, ids, count + 1);
  if (found.size() <= count) return std::nullopt;
  return found[count];
}

std::vector<int64_t> MemoryBookingStore::pendingIdsFrom(int64_t above,
                                                        const std::vector<int64_t>& ids,
                                                        size_t count) {
  // As the statement: the rows below 999 from the cut-off on, with an employee or not.
  std::vector<int64_t> found;
  for (const Booking& booking : bookings_) {
    if (markerValue(booking.sensorid) >= kMarkerExported || !passesCutOff(booking.checktime)) {
      continue;
    }
    if (booking.id > above || std::find(ids.begin(), ids.end(), booking.id) != ids.end()) {
      found.push_back(booking.id);
    }
  }
  // Sorting comes before the cut, so that the lowest `count` ids remain.
  std::sort(found.begin(), found.end());
  if (found.size() > count) found.resize(count);
  return found;
}

int64_t MemoryBookingStore::highestId() {
  // An empty table gives 0, which is below the first id, 1. Exported bookings count here as well.
  int64_t highest = 0;
  for (const Booking& booking : bookings_) highest = std::max(highest, booking.id);
  return highest;
}

FetchedRows MemoryBookingStore::pendingRows(PendingScope scope,
                                            const std::function<bool(int64_t id)>& wanted,
                                            WithoutEmployeeTally* tally) {
  // As the select: a join with userinfo, markers below 999, the cycle's from the cut-off on,
  // newest first (rows of one checktime in the order the table holds them); the rows without an
  // employee counted into `tally` as the cycle's read counts them.
  std::vector<const Booking*> pending;
  for (const Booking& booking : bookings_) {
    if (markerValue(booking.sensorid) >= kMarkerExported) continue;
    if (scope == PendingScope::FromCutOff && !passesCutOff(booking.checktime)) continue;
    // An empty `wanted` means no restriction; calling it without this test would raise
    // std::bad_function_call.
    if (wanted && !wanted(booking.id)) continue;
    if (!employees_.contains(booking.userid)) {
      // Only rows up to and including `upTo` whose marker is below kMarkerFailed are counted. The
      // count is added to what the tally already holds, so a caller that wants a fresh figure has
      // to start it at 0.
      if (tally != nullptr && booking.id <= tally->upTo &&
          markerValue(booking.sensorid) < kMarkerFailed) {
        ++tally->count;
      }
      continue;
    }
    pending.push_back(&booking);
  }
  // The times are compared as text, which matches their order in time only while all bookings use
  // one format with the largest unit first and fixed widths. The stable sort keeps rows of equal
  // time in the order added.
  std::stable_sort(pending.begin(), pending.end(),
                   [](const Booking* a, const Booking* b) { return a->checktime > b->checktime; });
  FetchedRows::Values values;
  for (const Booking* booking : pending) {
    // The values must stand in the order of kPendingFields, and the integer flags below go by the
    // same positions. The fixed texts fill columns that a Booking does not hold. at() finds its
    // key, since rows without an employee were left out above.
    values.push_back({std::to_string(booking->id), std::to_string(booking->userid),
                      booking->checktime, booking->checktype, "1", "SN0001", booking->sensorid,
                      booking->workCode, "", employees_.at(booking->userid)});
  }
  // id, userid and verifycode are integer columns; sensorid is text, as in the schema.
  return FetchedRows::fromValues(
      std::vector<std::string>(std::begin(kPendingFields), std::end(kPendingFields)),
      {true, true, false, false, true, false, false, false, false, false}, values,
      kExportQueryName);
}

FetchedRows MemoryBookingStore::fetchExportedRows(std::string_view from, std::string_view to) {
  calls_.push_back("fetchExportedRows " + std::string(from) + " .. " + std::string(to));
  takeFetchFault();
  // Both bounds are inclusive. The same bare date given twice makes both of them midnight, so only
  // bookings of exactly that moment match.
  const std::string first = fullDateTime(from);
  const std::string last = fullDateTime(to);
  FetchedRows::Values values;
  for (const Booking& booking : bookings_) {
    if (booking.checktime < first || booking.checktime > last) continue;
    // No employee is asked for here, so bookings that the pending reads leave out for want of one
    // can appear.
    if (markerValue(booking.sensorid) < 900) continue;
    values.push_back({std::to_string(booking.id), booking.sensorid});
  }
  return FetchedRows::fromValues({"id", "sensorid"}, {true, false}, values, kReexportQueryName);
}

void MemoryBookingStore::markRows(const RowMarks& marks,
                                  const std::function<void(size_t, size_t)>& afterStatement) {
  std::string call = "markRows";
  for (const RowMarks::Group& group : marks.groups) {
    call += " " + std::to_string(group.marker) + "[";
    for (size_t i = 0; i < group.ids.size(); ++i) {
      call += (i == 0 ? "" : " ") + std::to_string(group.ids[i]);
    }
    call += "]";
  }
  calls_.push_back(call);
  // The hook runs even for a call without marks, and before the copy is taken, so a change it
  // makes to the bookings is part of what gets marked.
  if (beforeMarks) beforeMarks();
  const size_t total = marks.size();
  if (total == 0) return;
  // The transaction: the marks go to a copy that replaces the table only when every statement
  // went through.
  std::vector<Booking> marked = bookings_;
  try {
    size_t written = 0;
    for (const RowMarks::Group& group : marks.groups) {
      // Each group starts a statement of its own, and an empty group makes none. If a statement
      // held 2 ids, a group of 3 would take two statements, the second with one id.
      for (size_t first = 0; first < group.ids.size(); first += kIdsPerMarkStatement) {
        // The counter drops by one per statement and fails the one that brings it to 0: set to 2,
        // the first statement leaves 1 and the second throws. It then rests at 0, which means no
        // fault, so a repeated call succeeds.
        if (statementsToFailure_ > 0 && --statementsToFailure_ == 0) {
          throw std::runtime_error(statementFailure_);
        }
        const size_t last = std::min(group.ids.size(), first + kIdsPerMarkStatement);
        for (size_t i = first; i < last; ++i) {
          for (Booking& booking : marked) {
            if (booking.id == group.ids[i]) booking.sensorid = std::to_string(group.marker);
          }
        }
        written += last - first;
        // The progress counts ids, not statements. An exception thrown by the callback lands in
        // the same handler, so it too discards the marks of the whole call.
        if (afterStatement) afterStatement(written, total);
      }
    }
  } catch (const std::exception& e) {
    calls_.back() += " failed";
    throw std::runtime_error(kMarkFailureText + std::string(e.what()));
  }
  bookings_ = std::move(marked);
}

std::unique_ptr<ExporterLock> MemoryBookingStore::lockExporters(
    std::chrono::seconds wait, const std::function<std::string()>& localHolder) {
  calls_.push_back("lockExporters");
  // The lock is refused both when a test names another holder and when a Lock of this store is
  // alive, so at most one exists at a time. `wait` only goes into the text; nothing waits here.
  if (lockHolder_ || locked_) {
    throw ExporterBusy(serverLockBusyText(databaseName_, lockHolder_.value_or(""),
                                          localHolder ? localHolder() : std::string(), wait));
  }
  return std::make_unique<Lock>(*this);
}

}  // namespace punchvane::test
