// Re-export requests: Restoredaten.ini in programDir asks for the bookings of a time range to be
// exported once more.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "db/booking_store.h"
#include "export/cycle_observer.h"
#include "platform/platform.h"

namespace punchvane {

inline constexpr const char* kReexportRequestFileName = "Restoredaten.ini";
// Where a request that cannot be served is moved, replacing an older one.
inline constexpr const char* kRefusedRequestFileName = "Restoredaten.abgelehnt.ini";
// Where a request is set aside while it is served.
inline constexpr const char* kServedRequestFileName = "Restoredaten.in-arbeit.ini";
inline constexpr const char* kRequestSection = "1";
inline constexpr const char* kRequestFromKey = "von";
inline constexpr const char* kRequestToKey = "bis";

// What became of the request when a cycle looked for one.
struct ReexportOutcome {
  enum class State { None, Served, Refused };
  State state = State::None;
  std::string from;      // [1] von as the request gives it
  std::string to;        // [1] bis
  size_t rowsReset = 0;  // Served: the rows whose marks were reset for export
  std::string refusal;   // Refused: why, and where the request went
};

// Why a range cannot be served, or std::nullopt when it can. Each bound must be a date and time
// "YYYY-MM-DD HH:MM:SS" (or "YYYY-MM-DD HH:MM", or a date "YYYY-MM-DD", which the database takes
// as its first moment) of the calendar, and `from` must not lie after `to`. The reason names the
// key and the value: `[1] von="2013-02-30" is not a date and time (YYYY-MM-DD HH:MM:SS)`.
std::optional<std::string> reexportRangeRefusal(const std::optional<std::string>& from,
                                                const std::optional<std::string>& to);

// Serves the re-export request in programDir, when there is one, and each request at most once:
// its rows are reset once, and the cycles after it export them as any other pending row.
//
// The request is Restoredaten.in-arbeit.ini when that exists (one that a cycle set aside and did
// not finish, after a crash or a failure of the database; serving it again finds nothing to
// change where its resets went through before), else Restoredaten.ini. A request with a sound
// range (above) is first renamed to Restoredaten.in-arbeit.ini, so that no later cycle can take it
// for a new one; then the marks of the exported bookings in the range are reset to 1 in one pass
// (the cycle holds the exporters' lock, so no other hand marks rows meanwhile), and then it is
// deleted. Any other request is not served: nothing is reset, it is moved to
// Restoredaten.abgelehnt.ini and the outcome says why.
//
// Raises, with no row reset, when the request cannot be read, when Restoredaten.ini cannot be
// renamed (kNotSetAsideText), or when a row's id is not a number ("SQLQuery2 : Invalid id
// \"<text>\""); a failure of the database or of `observer` rolls the resets back. The request then
// waits, under the name it has, for the next cycle. Raises kNotDeletedText when the served request
// cannot be deleted: its rows are reset, and every later cycle serves it again and fails the same
// way until the file is gone, so that no row is reset a second time after it was exported.
//
// The marking reports its progress to `observer` and yields after each statement, as the marks of
// the export do. The request's files are reached through `platform`.
//
// `beforeReset`, when given, is called with the resets before they are sent; when it raises, no
// row is reset and the request waits as above. The cycle records the ids there, so that it reads
// those rows again however the cycle ends (read_position.h).
ReexportOutcome serveReexportRequest(
    BookingStore& database, CycleObserver& observer, Platform& platform,
    const std::function<void(const RowMarks& resets)>& beforeReset = {});

// The failure texts of serveReexportRequest, around the quoted paths and the system's reason:
//   Re-export request "<Restoredaten.ini>" not served, no row reset: it cannot be renamed to
//   "<Restoredaten.in-arbeit.ini>": <reason>
//   Re-export request "<Restoredaten.in-arbeit.ini>" served, but it cannot be deleted: <reason>;
//   no booking is exported until it is deleted
inline constexpr const char* kRequestText = "Re-export request ";
inline constexpr const char* kNotSetAsideText =
    " not served, no row reset: it cannot be renamed to ";
inline constexpr const char* kNotDeletedText = " served, but it cannot be deleted: ";
inline constexpr const char* kNotDeletedAdvice = "; no booking is exported until it is deleted";

// One line for a served or refused request, as the programs report it; empty for none.
//   re-export request served: von 2013-03-01 00:00:00 bis 2013-03-01 23:59:59, 12 rows reset
std::string reexportText(const ReexportOutcome& outcome);

}  // namespace punchvane
