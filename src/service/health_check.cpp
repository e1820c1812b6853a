#include "service/health_check.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "db/attendance_database.h"
#include "db/attendance_statements.h"
#include "db/connection.h"
#include "db/connection_settings.h"
#include "export/cycle_state.h"
#include "export/export_files.h"
#include "export/read_position.h"
#include "export/settings_files.h"
#include "platform/platform.h"
#include "service/export_interval.h"
#include "service/failed_rows.h"
#include "settings/program_dir.h"
#include "settings/settings_file.h"
#include "util/line_file.h"
#include "util/one_line.h"

namespace punchvane {

namespace {

constexpr const char* kServiceName = "PUNCHVANE";
constexpr int64_t kStaleMarginSeconds = 60;
constexpr int64_t kStaleIntervals = 3;
constexpr const char* kNotCountedText = ", rows not counted until a cycle has read the table";

struct RowCounts {
  std::optional<std::string> readingRefusal;  // the user may not read the tables; no counts then
  std::optional<std::string> markingRefusal;  // the user may not mark bookings
  bool counted = false;  // a completed cycle in this database left where it read
  int64_t pending = 0;
  int64_t failed = 0;
  int64_t withoutEmployee = 0;  // pending bookings whose userid has no employee
};

int64_t countOf(Connection& connection, const std::string& sql) {
  return selectNumber(connection, sql).value_or(0);
}

// Counted over what the next cycle reads (read_position.h), never over the whole table: the rows
// above its position and those it remembers by id. The bookings without an employee are those the
// last full read counted and those that came since.
RowCounts countRows(const ConnectionSettings& settings, Platform& platform,
                    ConnectionProbes& probes) {
  Connection connection(settings, platform, probes);
  const AttendanceStatements statements(settings.databaseName);
  RowCounts counts;
  counts.readingRefusal = readingRefusal(connection, settings.databaseName);
  if (counts.readingRefusal) return counts;
  counts.markingRefusal = markingRefusal(connection, settings.databaseName);
  const std::optional<ReadPosition> position = readReadPosition(platform);
  if (!position || position->databaseName != settings.databaseName) return counts;
  const ReadPlan plan = steadyPlan(*position);
  counts.counted = true;
  counts.pending =
      countOf(connection, statements.rangeRowCount(plan.above, plan.ids, "io.sensorid <> 998"));
  counts.failed =
      countOf(connection, statements.rangeRowCount(plan.above, plan.ids, "io.sensorid = 998"));
  counts.withoutEmployee =
      position->withoutEmployee +
      countOf(connection, statements.withoutEmployeeCountAbove(position->fullScanHighestId));
  return counts;
}

// A text inside the output line: one line, and no "|", which would start the performance data.
std::string plain(std::string_view text) {
  std::string out = oneLine(text);
  for (char& c : out) {
    if (c == '|') c = '/';
  }
  return out;
}

std::string rowsText(int64_t count, const char* what) {
  return std::to_string(count) + (count == 1 ? " row " : " rows ") + what;
}

const char* stateName(HealthState state) {
  switch (state) {
    case HealthState::Ok:
      return "OK";
    case HealthState::Warning:
      return "WARNING";
    case HealthState::Critical:
      return "CRITICAL";
    case HealthState::Unknown:
      break;
  }
  return "UNKNOWN";
}

// Why no cycle can write into the export directory, as far as the system says so without a write
// (platform.h, directoryAccess); std::nullopt when nothing stands in the way that it can see.
std::optional<std::string> exportDirRefusal(const ExportSettings& settings, FileSystem& files) {
  const char* problem = nullptr;
  switch (files.directoryAccess(settings.exportDir)) {
    case Platform::DirectoryAccess::Missing:
      problem = "does not exist";
      break;
    case Platform::DirectoryAccess::NotADirectory:
      problem = "is not a directory";
      break;
    case Platform::DirectoryAccess::NotWritable:
      problem = "may not be written by this user";
      break;
    case Platform::DirectoryAccess::Writable:
    case Platform::DirectoryAccess::Present:
      return std::nullopt;
  }
  std::string text = std::string("the export directory ") + problem;
  if (!settings.exportDirSetting.empty()) {
    text += std::string(" (") + konfig::kFileName + " " + settings.exportDirSetting + ")";
  }
  return text;
}

std::string lineOf(HealthState state, const std::string& text, const std::string& performance) {
  std::string line = std::string(kServiceName) + " " + stateName(state) + " - " + text;
  if (!performance.empty()) line += " | " + performance;
  return line;
}

}  // namespace

HealthReport checkHealth(std::time_t now, Platform& platform, ConnectionProbes& probes) {
  ConnectionSettings connectionSettings;
  ExportSettings exportSettings;
  ExportInterval interval;
  // No cycle exports without its settings files, whatever the record of the last cycles says.
  if (const std::optional<std::string> missing = missingSettingsFiles(programDir(), platform)) {
    return {HealthState::Critical, lineOf(HealthState::Critical, plain(*missing), "")};
  }
  try {
    // The check prints one line; the service tells the settings' warnings in its journal.
    connectionSettings =
        readConnectionSettings(programDir(), platform, probes, [](const std::string&) {});
    exportSettings = readExportSettings(platform);
    interval = readServiceInterval(platform);
  } catch (const std::exception& e) {
    return {HealthState::Unknown,
            lineOf(HealthState::Unknown, "settings cannot be read: " + plain(e.what()), "")};
  }

  HealthState state = HealthState::Ok;
  std::string text;
  std::string performance;

  // Whole seconds on both sides, so that the text, the threshold and the state agree.
  const int64_t limit =
      (kStaleIntervals * interval.effective.count() + 999) / 1000 + kStaleMarginSeconds;
  CycleState cycle;
  try {
    cycle = readCycleState(platform);
  } catch (const std::exception& e) {
    return {HealthState::Unknown,
            lineOf(HealthState::Unknown, "cycle state cannot be read: " + plain(e.what()), "")};
  }
  if (!cycle.lastFailure.empty()) {
    state = HealthState::Critical;
    text = "last cycle failed: " + plain(cycle.lastFailure) + "; last completed cycle ";
  } else {
    text = "last cycle ";
  }
  if (cycle.lastCompleted) {
    const int64_t age = std::max<int64_t>(0, static_cast<int64_t>(now) - *cycle.lastCompleted);
    text += std::to_string(age) + " s ago";
    if (age > limit) {
      state = HealthState::Critical;
      text += " (more than " + std::to_string(limit) + " s)";
    }
    performance = "last_cycle=" + std::to_string(age) + "s;;" + std::to_string(limit) + ";0;";
  } else {
    state = HealthState::Critical;
    text = (cycle.lastFailure.empty() ? std::string()
                                      : "last cycle failed: " + plain(cycle.lastFailure) + "; ") +
           "no completed cycle: \"" + plain(cycleStatePath()) + "\" records none";
  }
  text += ", export into \"" + plain(exportSettings.exportDir) + "\"";
  if (const std::optional<std::string> refusal = exportDirRefusal(exportSettings, platform)) {
    state = HealthState::Critical;
    text += ", " + plain(*refusal);
  }

  try {
    const RowCounts counts = countRows(connectionSettings, platform, probes);
    if (counts.readingRefusal) {
      state = HealthState::Critical;
      text += ", " + plain(*counts.readingRefusal);
      return {state, lineOf(state, text, performance)};
    }
    if (counts.markingRefusal) {
      state = HealthState::Critical;
      text += ", " + plain(*counts.markingRefusal);
    }
    if (!counts.counted) {
      text += kNotCountedText;
    } else {
      text += ", " + rowsText(counts.pending, "pending") + ", " + rowsText(counts.failed, "failed");
      if (!performance.empty()) performance += ' ';
      performance += "pending=" + std::to_string(counts.pending) +
                     ";;;0; failed=" + std::to_string(counts.failed) + ";0;;0;" +
                     " no_employee=" + std::to_string(counts.withoutEmployee) + ";;;0;";
    }
    if (counts.failed > 0 && state == HealthState::Ok) state = HealthState::Warning;
  } catch (const std::exception& e) {
    state = HealthState::Critical;
    text += ", database unreachable: " + plain(e.what());
  }
  return {state, lineOf(state, text, performance)};
}

}  // namespace punchvane
