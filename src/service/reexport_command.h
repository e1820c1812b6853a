// `punchvaned --reexport FROM [TO] [--dry-run]`: writes a re-export request (Restoredaten.ini in
// programDir) for the operator, after saying how many exported bookings the range holds.
#pragma once

#include <optional>
#include <string>

#include "db/connection_probes.h"
#include "platform/platform.h"

namespace punchvane {

// FROM and TO are "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS"; a date alone is the whole day (00:00:00
// for FROM, 23:59:59 for TO), and TO defaults to the end of FROM's day; both bounds are included.
// Exit codes: 2 for a malformed or reversed range (nothing read or written); 1 when the database
// cannot be counted, a request already waits, or the file cannot be written (nothing written);
// 0 otherwise. Prints the exported bookings the range holds, per day when it spans several days;
// with `dryRun` it stops there. Otherwise it writes Restoredaten.ini atomically, never over a
// waiting request, readable by all and owned by the owner of programDir when run as root (so the
// service's user can read and remove it).
int runReexportCommand(const std::string& from, const std::optional<std::string>& to, bool dryRun,
                       Platform& platform, ConnectionProbes& probes);

}  // namespace punchvane
