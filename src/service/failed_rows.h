// The bookings that do not reach the export file, for the operator: rows whose conversion failed
// (marked 998) and pending bookings whose userid has no employee in userinfo, which the export
// query's join never selects. `punchvaned --failed` lists them; `--check` counts the latter.
#pragma once

#include <cstdint>

#include "db/connection.h"

namespace punchvane {

// The pending bookings (below 998, at or after the cut-off) whose userid has no employee, in the
// database of the connection's settings.
int64_t countBookingsWithoutEmployee(Connection& connection);

// Lists, newest first, the rows marked 998 with id, userid, badge number, checktime and the reason
// their conversion gives now (for the export type of Konfig.ini), then the pending bookings
// without an employee, then a total line, on standard output. Only reads. Returns 0, or 1 when the
// settings or the database cannot be read (the text on standard error).
int runFailedListing(Platform& platform, ConnectionProbes& probes);

}  // namespace punchvane
