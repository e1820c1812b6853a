// The start-up that the window, the service and a single cycle share.
#pragma once

#include <memory>

#include "db/attendance_database.h"
#include "db/fetched_rows.h"

namespace punchvane {

enum class StartUpRows {
  Fetch,  // read the pending rows as the window shows them (and as the service checks them)
  Skip,   // only connect (a single cycle fetches its own rows at once)
};

// Puts the database on the start-up statement, connects, and with StartUpRows::Fetch reads every
// row that statement selects. Raises on failure; the statement is replaced in any case, so every
// later cycle runs the start-up statement (the initial one skips the rows marked 998 and has no
// order). Returns the rows read, or nullptr.
std::shared_ptr<const FetchedRows> startUp(AttendanceDatabase& database, StartUpRows rows);

}  // namespace punchvane
