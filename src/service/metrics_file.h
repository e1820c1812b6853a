// The service's figures for Prometheus (`punchvaned --metrics-file PATH`): a file in the text
// exposition format, replaced atomically after every export cycle and at start, for
// node_exporter's textfile collector. Counters count from the service's start; no time stamps.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/platform.h"

namespace punchvane {

// The results a cycle is counted under (the label result="...").
enum class CycleResult { Completed, Failed, EndedEarly, Busy };

class MetricsFile {
 public:
  // Written through `platform`, which must outlive the file.
  MetricsFile(std::string path, Platform& platform) : path_(std::move(path)), platform_(platform) {}

  const std::string& path() const { return path_; }
  // The time of the last completed cycle known at start (timer.log's), 0 when none.
  void setLastSuccess(std::time_t when) { lastSuccess_ = when; }
  // Counts one cycle. `exported`, `lines` and `failed` are its rows and lines; they count only for
  // a completed cycle, which also sets the last success to `now`.
  void recordCycle(CycleResult result, double seconds, std::time_t now, uint64_t exported = 0,
                   uint64_t lines = 0, uint64_t failed = 0);

  // The file's text.
  std::string text() const;
  // Replaces the file: a temporary file beside it, renamed over it, readable by all (0644).
  // Raises std::runtime_error "Unable to create file \"<path>\": <reason>" on failure.
  void write() const;

 private:
  std::string path_;
  Platform& platform_;
  std::time_t lastSuccess_ = 0;
  uint64_t cycles_[4] = {0, 0, 0, 0};
  uint64_t rowsExported_ = 0;
  uint64_t linesWritten_ = 0;
  uint64_t rowsFailed_ = 0;
  double duration_ = 0;
};

}  // namespace punchvane
