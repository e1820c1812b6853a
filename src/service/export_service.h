// The export service: export cycles one interval apart, without a window, until its service
// manager (service_manager.h) asks it to stop. It starts up as the window does (export/start_up.h;
// a failure goes to fehler.txt in programDir) and keeps trying at every interval whatever fails: a
// failed or early ended cycle is logged and the next one runs after the interval. The settings'
// warnings of a cycle are logged at warning, each with the first cycle that has it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "db/attendance_database.h"
#include "db/connection_settings.h"
#include "export/export_cycle.h"
#include "service/export_interval.h"
#include "service/metrics_file.h"
#include "service/service_log.h"
#include "service/service_manager.h"

namespace punchvane {

class ExportService {
 public:
  // `manager` must exist before the service starts, so that no stop request is missed; it, `log`,
  // `platform` and `probes` (through which the service and its cycles reach the system) must
  // outlive the service.
  ExportService(ServiceLog& log, ServiceManager& manager, Platform& platform,
                ConnectionProbes& probes);

  // Runs until the manager asks it to stop. A request during a wait ends the wait at once; one
  // during start-up or a cycle ends the service when that work is done, files and marks included.
  // Before every cycle both settings files must be there (settings_files.h): while one is missing
  // no cycle runs, the refusal is logged once per change, and the service waits the interval and
  // looks again. Datenbank.ini is read anew before every cycle: changed settings reconnect. Returns
  // the exit code: 0 after a stop, 1 when Datenbank.ini is there at the start but cannot be read.
  int run();

  // Writes the service's figures to `path` at start and after every cycle (metrics_file.h).
  void setMetricsFile(std::string path) { metrics_.emplace(std::move(path), platform_); }

 private:
  // The shared start-up (a connect), then reads the interval. Returns the status
  // text for the service manager, and the interval when it was read.
  std::string startUp(AttendanceDatabase& database, std::optional<ExportInterval>& interval);
  // Re-reads the interval before a wait; a Konfig.ini that cannot be read keeps the last one.
  ExportInterval intervalForNextWait();
  // Takes up the settings (takeUpSettings()), runs one cycle on `database` and logs its outcome;
  // returns the status text for the service manager.
  std::string runCycle(std::optional<AttendanceDatabase>& database);
  // Runs one cycle through runCycle() and counts it in the metrics file, when there is one.
  std::string runCountedCycle(std::optional<AttendanceDatabase>& database);
  // Looks for both settings files and reads Datenbank.ini anew into `database` (made when there
  // is none yet; reconnecting when the settings changed), logging its warnings that are new.
  // False, with `refusal` set and logged once per change, when no cycle may run.
  bool takeUpSettings(std::optional<AttendanceDatabase>& database, std::string& refusal);
  // Logs a refusal that differs from the one logged last; the empty text says the settings are
  // back after one.
  void noteRefusal(const std::string& refusal);
  // Writes the metrics file; a failure is logged at warning once until it changes or goes.
  void writeMetrics();
  void noteInterval(const ExportInterval& interval);
  // Logs each of `warnings` that is not in `reported` (the ones of the time before), then keeps
  // them there.
  void noteWarnings(const std::vector<std::string>& warnings, std::vector<std::string>& reported);
  // Logs the settings the next cycle works with when they differ from the ones logged last:
  // database, TLS mode, export type and directory, interval; never the password.
  void noteSettings(const ExportInterval& interval);

  ServiceLog& log_;
  ServiceManager& manager_;
  Platform& platform_;
  ConnectionProbes& probes_;
  ExportInterval lastInterval_;
  ConnectionSettings connectionSettings_;
  std::optional<std::string> reportedIntervalWarning_;   // the interval warning last logged
  std::vector<std::string> reportedSettingsWarnings_;    // the settings' warnings last logged
  std::vector<std::string> reportedConnectionWarnings_;  // Datenbank.ini's warnings last logged
  std::string reportedRefusal_;   // why no cycle may run, as last logged; empty when it may
  std::string reportedSettings_;  // the settings line last logged
  std::optional<MetricsFile> metrics_;
  std::string reportedMetricsFailure_;               // the metrics file's failure last logged
  CycleResult lastResult_ = CycleResult::Completed;  // of the cycle runCycle() ran last
  CycleReport lastReport_;                           // its report, when it completed
};

}  // namespace punchvane
