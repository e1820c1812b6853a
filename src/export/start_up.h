// The start-up that the window, the service and a single cycle share.
#pragma once

#include <memory>

#include "db/attendance_database.h"
#include "db/fetched_rows.h"

namespace punchvane {

enum class StartUpRows {
  Fetch,  // read the pending rows as the window shows them
  Skip,   // only connect (the service and a single cycle fetch their rows in each cycle)
};

// Connects, and with StartUpRows::Fetch reads every pending row (the pending select, without the
// cut-off). Raises on failure. Returns the rows read, or nullptr.
std::shared_ptr<const FetchedRows> startUp(AttendanceDatabase& database, StartUpRows rows);

}  // namespace punchvane
