// What the last export cycles came to, kept in the program directory (kCycleStateFileName) for
// the health check and the metrics: when a cycle last completed, when one last ran, and the
// failure of the last one. Unlike timer.log, which a cycle rewrites before its marks, the time of
// the last completed cycle changes only when a cycle has marked its rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace punchvane {

inline constexpr const char* kCycleStateFileName = "Exportstatus.txt";

struct CycleState {
  std::optional<int64_t> lastCompleted;  // seconds since the epoch
  std::optional<int64_t> lastCycle;      // the last cycle that ran, completed or not
  std::string lastFailure;               // its failure; empty when it completed
};

// The file's path: kCycleStateFileName in programDir.
std::string cycleStatePath();

// The recorded state; empty when no cycle has been recorded. Raises "Unable to open file ..."
// when the file exists but cannot be read. Lines it does not know are passed over.
CycleState readCycleState(Platform& platform);

// Records a cycle that ran at `now`: completed, or failed with `failure`. The time of the last
// completed cycle stays when this one failed. Raises line_file.h's texts when the file cannot be
// written.
void recordCycleOutcome(bool completed, const std::string& failure, int64_t now,
                        Platform& platform);

}  // namespace punchvane
