// Re-export requests: Restoredaten.ini in programDir asks for the bookings of a time range to be
// exported once more.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "db/attendance_database.h"

namespace punchvane {

inline constexpr const char* kReexportRequestFileName = "Restoredaten.ini";
// Where a request that cannot be served is moved, replacing an older one.
inline constexpr const char* kRefusedRequestFileName = "Restoredaten.abgelehnt.ini";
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

// Serves Restoredaten.ini in programDir when it exists. A request with a sound range (above):
// the marks of the exported bookings in the range are reset to 1, pass after pass until a fresh
// opening finds no row, then the request is deleted. Any other request is not served: nothing is
// reset, it is moved to Restoredaten.abgelehnt.ini and the outcome says why. A failure of the
// database or of reading the file is raised and leaves the request in place.
ReexportOutcome serveReexportRequest(AttendanceDatabase& database);

// One line for a served or refused request, as the programs report it; empty for none.
//   re-export request served: von 2013-03-01 00:00:00 bis 2013-03-01 23:59:59, 12 rows reset
std::string reexportText(const ReexportOutcome& outcome);

}  // namespace punchvane
