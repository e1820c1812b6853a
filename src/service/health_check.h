// The health check for monitoring (`punchvaned --check`), after the conventions of Nagios,
// Icinga and their kin: one line of output with performance data, and the state as exit code.
// It only reads: the settings, the record of the last cycles (cycle_state.h), whether the user
// may read the tables and mark bookings (a marking statement that touches no row) and three counts
// from the database over the rows the next cycle reads (read_position.h), never over the whole
// table. It writes no file and changes nothing in the database.
#pragma once

#include <ctime>
#include <string>

#include "db/connection_probes.h"
#include "platform/platform.h"

namespace punchvane {

enum class HealthState { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };

struct HealthReport {
  HealthState state = HealthState::Unknown;
  std::string line;  // "PUNCHVANE <STATE> - <text> | <performance data>"
};

// Checks the service of programDir:
//   UNKNOWN   Konfig.ini or Datenbank.ini cannot be read, or the record of the last cycles
//             cannot be read;
//   CRITICAL  Konfig.ini or Datenbank.ini is missing (settings_files.h: the text alone), the
//             last cycle failed (its failure is shown), no cycle has completed or the last
//             completed one is older than three export intervals plus 60 s, the export directory
//             does not exist, is no directory or may not be written (as far as the system tells
//             without a write), the database cannot be reached, or its user may not read
//             checkinout or userinfo or may not mark bookings (the grant that is missing is
//             shown);
//   WARNING   rows marked 998 (failed conversion) wait to be mended;
//   OK        otherwise.
// The text says after the last cycle where buchungen.txt goes (`export into "<directory>"`).
// Performance data: last_cycle (seconds since the last completed cycle; critical above the
// limit), pending (rows the next cycle would export: below 998, with an employee, at or after the
// cut-off), failed (rows marked 998 that the cycle meets; warning above 0) and no_employee
// (pending bookings whose userid has no employee, which no cycle exports: as the last cycle that
// read the whole table counted them, and those that came since). A value that could not be
// determined is left out; the three counts also before a cycle in this database completed,
// when the text says ", rows not counted until a cycle has read the table".
HealthReport checkHealth(std::time_t now, Platform& platform, ConnectionProbes& probes);

}  // namespace punchvane
