/*
 * Keeps the figures of the export cycles in memory and renders them as Prometheus text. Recording
 * a cycle only changes the members; the file follows when it is next written, rendered afresh from
 * them as a whole. Nothing here locks, so calls on one object from several threads must be kept
 * apart by the caller.
 */
#include "service/metrics_file.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "util/line_file.h"

namespace punchvane {

namespace {

// Indexed by the value of CycleResult, so the order must match the enumerators. A new result also
// needs a larger cycles_ and a higher loop bound in text().
constexpr const char* kResultNames[] = {"completed", "failed", "ended_early", "busy"};

void describe(std::string& out, const char* name, const char* type, const char* help) {
  out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

}  // namespace

void MetricsFile::recordCycle(CycleResult result, double seconds, std::time_t now,
                              uint64_t exported, uint64_t lines, uint64_t failed) {
  ++cycles_[static_cast<int>(result)];
  duration_ = seconds;
  // A failed cycle of 2.5 s raises its own counter and sets the duration to 2.5, but leaves the
  // last success and the row figures as they were.
  if (result != CycleResult::Completed) return;
  lastSuccess_ = now;
  rowsExported_ += exported;
  linesWritten_ += lines;
  // Assigned, not added, because this is a gauge: 3 failed rows in one completed cycle and none in
  // the next show as 0.
  rowsFailed_ = failed;
}

std::string MetricsFile::text() const {
  std::string out;
  describe(out, "punchvane_last_success_timestamp_seconds", "gauge",
           "Time of the last completed export cycle, in seconds since the epoch (0: none known).");
  out += "punchvane_last_success_timestamp_seconds " + std::to_string(lastSuccess_) + "\n";
  describe(out, "punchvane_cycles_total", "counter",
           "Export cycles since the service started, by result.");
  // Results that have not occurred are written too, with 0, so each series exists from the first
  // file on.
  for (int i = 0; i < 4; ++i) {
    out += std::string("punchvane_cycles_total{result=\"") + kResultNames[i] + "\"} " +
           std::to_string(cycles_[i]) + "\n";
  }
  describe(out, "punchvane_rows_exported_total", "counter",
           "Rows exported and marked 999 since the service started.");
  out += "punchvane_rows_exported_total " + std::to_string(rowsExported_) + "\n";
  describe(out, "punchvane_lines_written_total", "counter",
           "New lines written to buchungen.txt since the service started.");
  out += "punchvane_lines_written_total " + std::to_string(linesWritten_) + "\n";
  describe(out, "punchvane_rows_failed", "gauge",
           "Rows that failed conversion (marked 998) in the last completed export cycle.");
  out += "punchvane_rows_failed " + std::to_string(rowsFailed_) + "\n";
  describe(out, "punchvane_cycle_duration_seconds", "gauge",
           "Duration of the last export cycle, in seconds.");
  char duration[32];
  // Fixed to milliseconds: 1.23456 is written as 1.235.
  std::snprintf(duration, sizeof duration, "%.3f", duration_);
  out += "punchvane_cycle_duration_seconds " + std::string(duration) + "\n";
  return out;
}

void MetricsFile::write() const {
  // Readable by the collector, whoever it runs as. Its temporary file's name does not end in
  // ".prom", so the collector, which reads only such names, never sees it.
  AtomicFileOptions options;
  options.permissions = 0644;
  writeFileAtomically(path_, text(), options, platform_);
}

}  // namespace punchvane
