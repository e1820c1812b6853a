/*
 * Runs one export cycle from the settings check to the exit code and puts the cycle's report into
 * words. Control passes the settings files, the database start-up and the cycle's outcome in turn;
 * a failure at the first two ends the run with 1 before a cycle starts. The one-line summary goes
 * to standard output only after a completed cycle.
 */
#include "service/single_cycle.h"

#include <exception>
#include <iostream>
#include <optional>

#include "db/attendance_database.h"
#include "db/connection_settings.h"
#include "export/settings_files.h"
#include "export/start_up.h"
#include "settings/program_dir.h"

namespace punchvane {

std::string cycleSummary(const CycleReport& report) {
  return "lines written: " + std::to_string(report.newLines) +
         ", rows exported: " + std::to_string(report.rowsExported) +
         ", rows failed: " + std::to_string(report.rowsFailed) +
         ", export file: " + report.exportFile +
         (report.rowsMarkedLate > 0 ? "; rows an earlier cycle delivered, marked now: " +
                                          std::to_string(report.rowsMarkedLate)
                                    : std::string()) +
         (report.reexport.state == ReexportOutcome::State::Served
              ? "; " + reexportText(report.reexport)
              : std::string());
}

int runOnce(Platform& platform, ConnectionProbes& probes) {
  // Before the connection: without Datenbank.ini it would log in as nobody chose.
  if (const std::optional<std::string> missing = missingSettingsFiles(programDir(), platform)) {
    std::cerr << *missing << "\n";
    return 1;
  }
  // Declared outside the try block so that construction can fail inside it while the object lives
  // on for the cycle below.
  std::optional<AttendanceDatabase> database;
  try {
    database.emplace(readConnectionSettings(programDir(), platform, probes), platform, probes);
    // The cycle fetches the rows itself.
    startUp(*database, StartUpRows::Skip);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }

  CycleObserver observer;
  SystemClock clock(platform);
  ExportCycle cycle(*database, observer, clock, platform);
  const CycleReport report = cycle.run();
  // Printed before the outcome is looked at, so that a failed or early-ended cycle shows its
  // warnings too.
  for (const std::string& warning : report.warnings) warnOnStandardError(warning);
  if (report.outcome == CycleReport::Outcome::Failed) {
    std::cerr << report.failure << "\n";
    return 1;
  }
  // A refused re-export request is a failure of its own; the export went on all the same.
  const bool refused = report.reexport.state == ReexportOutcome::State::Refused;
  if (refused) std::cerr << reexportText(report.reexport) << "\n";
  // Failed has already returned, so this takes an outcome that is neither Failed nor Completed.
  if (report.outcome != CycleReport::Outcome::Completed) {
    std::cerr << earlyEndText(report) << "\n";
    return 1;
  }
  std::cout << cycleSummary(report) << "\n";
  // A completed cycle with a refused request prints both texts and still exits with 1.
  return refused ? 1 : 0;
}

}  // namespace punchvane
