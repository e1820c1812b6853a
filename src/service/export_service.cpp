#include "service/export_service.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>
#include <utility>

#include "db/connection_settings.h"
#include "export/cycle_state.h"
#include "export/export_files.h"
#include "export/settings_files.h"
#include "export/start_up.h"
#include "service/single_cycle.h"
#include "settings/program_dir.h"
#include "util/line_file.h"

namespace punchvane {

namespace {

// Keeps the watchdog fed while a cycle works: the cycle yields after fetching the rows, after each
// exported row and between the statements that mark the rows.
class KeepAliveObserver : public CycleObserver {
 public:
  explicit KeepAliveObserver(ServiceManager& manager) : manager_(manager) {}
  void yield() override { manager_.keepAliveIfDue(); }

 private:
  ServiceManager& manager_;
};

}  // namespace

ExportService::ExportService(ServiceLog& log, ServiceManager& manager, Platform& platform,
                             ConnectionProbes& probes)
    : log_(log), manager_(manager), platform_(platform), probes_(probes) {}

int ExportService::run() {
  log_.info("started in " + programDir());
  std::optional<AttendanceDatabase> database;
  // A missing settings file is waited for; one that is there but cannot be read ends the start.
  if (!missingSettingsFiles(programDir(), platform_)) {
    try {
      std::vector<std::string> warnings;
      connectionSettings_ = readConnectionSettings(
          programDir(), platform_, probes_,
          [&warnings](const std::string& warning) { warnings.push_back(warning); });
      noteWarnings(warnings, reportedConnectionWarnings_);
      database.emplace(connectionSettings_, platform_, probes_);
    } catch (const std::exception& e) {
      log_.error(e.what());
      return 1;
    }
  }
  if (metrics_) {
    // The last completed cycle that --check sees too.
    try {
      if (const std::optional<int64_t> completed = readCycleState(platform_).lastCompleted) {
        metrics_->setLastSuccess(static_cast<std::time_t>(*completed));
      }
    } catch (const std::exception&) {
      // the first cycle records a new state
    }
    writeMetrics();
  }

  std::optional<ExportInterval> interval;
  if (database) {
    manager_.ready(startUp(*database, interval));
  } else {
    std::string refusal;
    takeUpSettings(database, refusal);
    manager_.ready(refusal);
  }

  for (;;) {
    if (!interval) interval = intervalForNextWait();
    if (database) noteSettings(*interval);
    noteInterval(*interval);
    if (manager_.waitForStop(interval->effective)) break;
    manager_.keepAlive();
    const std::string status = runCountedCycle(database);
    manager_.status(status);
    manager_.keepAlive();
    interval.reset();
  }
  manager_.stopping();
  log_.info("stopped");
  return 0;
}

bool ExportService::takeUpSettings(std::optional<AttendanceDatabase>& database,
                                   std::string& refusal) {
  std::vector<std::string> warnings;
  try {
    if (const std::optional<std::string> missing = missingSettingsFiles(programDir(), platform_)) {
      throw SettingsFilesMissing(*missing);
    }
    connectionSettings_ = readConnectionSettings(
        programDir(), platform_, probes_,
        [&warnings](const std::string& warning) { warnings.push_back(warning); });
  } catch (const std::exception& e) {
    refusal = e.what();
    noteRefusal(refusal);
    return false;
  }
  noteRefusal({});
  noteWarnings(warnings, reportedConnectionWarnings_);
  if (database) {
    database->useSettings(connectionSettings_);
  } else {
    database.emplace(connectionSettings_, platform_, probes_);
  }
  return true;
}

void ExportService::noteRefusal(const std::string& refusal) {
  if (refusal == reportedRefusal_) return;
  if (refusal.empty()) {
    log_.info("the settings files are there again; the export goes on");
  } else {
    log_.error("no export cycle: " + refusal);
  }
  reportedRefusal_ = refusal;
}

std::string ExportService::startUp(AttendanceDatabase& database,
                                   std::optional<ExportInterval>& interval) {
  try {
    // Connects only: the service has no grid to show the rows in, and each cycle fetches its own
    // (and meets a table without a column the program reads as the window's start-up would).
    punchvane::startUp(database, StartUpRows::Skip);
    interval = readServiceInterval(platform_);
    lastInterval_ = *interval;
    return "started; the first export cycle follows after the interval";
  } catch (const std::exception& e) {
    const std::string line = kStartupFailurePrefix + std::string(e.what());
    log_.error(line);
    try {
      writeStartupFailure(e.what(), platform_);
    } catch (const std::exception& writeFailure) {
      log_.error(writeFailure.what());
    }
    return line;
  }
}

ExportInterval ExportService::intervalForNextWait() {
  try {
    lastInterval_ = readServiceInterval(platform_);
  } catch (const std::exception& e) {
    log_.error(std::string(e.what()) + "; the next export cycle follows after " +
               std::to_string(lastInterval_.effective.count()) + " ms");
  }
  return lastInterval_;
}

void ExportService::noteInterval(const ExportInterval& interval) {
  if (interval.warning.empty()) {
    reportedIntervalWarning_.reset();
    return;
  }
  if (reportedIntervalWarning_ == interval.warning) return;
  reportedIntervalWarning_ = interval.warning;
  log_.warning(interval.warning);
}

void ExportService::noteWarnings(const std::vector<std::string>& warnings,
                                 std::vector<std::string>& reported) {
  for (const std::string& warning : warnings) {
    if (std::find(reported.begin(), reported.end(), warning) == reported.end()) {
      log_.warning(warning);
    }
  }
  reported = warnings;
}

void ExportService::noteSettings(const ExportInterval& interval) {
  ExportSettings exportSettings;
  try {
    exportSettings = readExportSettings(platform_);
  } catch (const std::exception&) {
    return;  // the cycle reports it
  }
  const ConnectionSettings& db = connectionSettings_;
  const bool socket = !db.hostName.empty() && db.hostName.front() == '/';
  const std::string line = "settings: database " + db.databaseName + " on " +
                           (socket ? db.hostName : db.hostName + ":" + db.port) + " as " +
                           db.userName + ", SslMode " + db.sslMode + "; export type " +
                           exportSettings.exportType + " into " + exportSettings.exportDir +
                           "; interval " + std::to_string(interval.effective.count()) + " ms";
  if (line == reportedSettings_) return;
  reportedSettings_ = line;
  log_.info(line);
}

std::string ExportService::runCountedCycle(std::optional<AttendanceDatabase>& database) {
  const auto started = std::chrono::steady_clock::now();
  const std::string status = runCycle(database);
  if (metrics_) {
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
    metrics_->recordCycle(lastResult_, seconds.count(), std::time(nullptr),
                          lastReport_.rowsExported, lastReport_.newLines, lastReport_.rowsFailed);
    writeMetrics();
  }
  return status;
}

void ExportService::writeMetrics() {
  try {
    metrics_->write();
    reportedMetricsFailure_.clear();
  } catch (const std::exception& e) {
    if (reportedMetricsFailure_ == e.what()) return;
    reportedMetricsFailure_ = e.what();
    log_.warning(std::string("metrics file not written: ") + e.what());
  }
}

std::string ExportService::runCycle(std::optional<AttendanceDatabase>& database) {
  lastReport_ = CycleReport();
  lastResult_ = CycleResult::Failed;
  std::string refusal;
  if (!takeUpSettings(database, refusal)) return "no export cycle: " + refusal;
  // Settings changed since the wait began are told before the cycle that works with them.
  noteSettings(lastInterval_);
  KeepAliveObserver observer(manager_);
  SystemClock clock(platform_);
  ExportCycle cycle(*database, observer, clock, platform_);
  const CycleReport report = cycle.run();
  noteWarnings(report.warnings, reportedSettingsWarnings_);
  if (report.settingsMissing) {
    // A settings file went between the look above and the cycle's own.
    noteRefusal(report.failure);
    return "no export cycle: " + report.failure;
  }
  if (report.outcome == CycleReport::Outcome::Failed && report.busy) {
    // Another exporter works: this cycle is skipped, and the next one follows after the interval.
    lastResult_ = CycleResult::Busy;
    log_.warning(report.failure);
    return report.failure;
  }
  if (report.outcome == CycleReport::Outcome::Failed) {
    const std::string text = "export cycle failed: " + report.failure;
    log_.error(text);
    return text;
  }
  if (report.reexport.state == ReexportOutcome::State::Refused) {
    log_.error(reexportText(report.reexport));
  } else if (report.reexport.state == ReexportOutcome::State::Served) {
    log_.info(reexportText(report.reexport));
  }
  if (report.outcome != CycleReport::Outcome::Completed) {
    lastResult_ = CycleResult::EndedEarly;
    const std::string text = earlyEndText(report);
    log_.error(text);
    return text;
  }
  // Each failed row is told once, with the cycle that writes its 998 (not in every cycle that
  // meets it again, nor after a restart), and once more with the cycle that exports it at last.
  for (const CycleReport::FailedRow& row : report.failedRows) {
    if (row.newlyFailed) log_.warning("row " + row.id + " not exported: " + row.reason);
  }
  for (const std::string& id : report.recoveredRows) {
    log_.info("row " + id + " exported; its conversion had failed before");
  }
  lastResult_ = CycleResult::Completed;
  lastReport_ = report;
  const std::string summary = cycleSummary(report);
  log_.info(summary);
  return summary;
}

}  // namespace punchvane
