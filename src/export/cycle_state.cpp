/*
 * Keeps the outcome of the latest export cycle as key=value lines in one small text file.
 * Recording rewrites the whole file, so a failed cycle first reads the old record to carry the
 * last completion time over. Reading and writing share the key prefixes below, which must stay the
 * same on both sides.
 */
#include "export/cycle_state.h"

#include <charconv>
#include <exception>
#include <string_view>

#include "settings/program_dir.h"
#include "util/line_file.h"
#include "util/one_line.h"

namespace punchvane {

namespace {

constexpr std::string_view kLastCompletedKey = "last-completed=";
constexpr std::string_view kLastCycleKey = "last-cycle=";
constexpr std::string_view kLastFailureKey = "last-failure=";

std::optional<int64_t> secondsOf(std::string_view text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be one number: "1700x" parses to 1700 but stops before the x, so it counts
  // as no time, as does a value too large for int64_t.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string cycleStatePath() { return pathInDir(programDir(), kCycleStateFileName); }

CycleState readCycleState(Platform& platform) {
  CycleState state;
  const std::string path = cycleStatePath();
  if (!fileExists(path, platform)) return state;
  for (const std::string& line : readLineFile(path, platform)) {
    const std::string_view text = line;
    if (text.starts_with(kLastCompletedKey)) {
      // If a key occurs twice the later line wins, even when its malformed number clears the
      // earlier time.
      state.lastCompleted = secondsOf(text.substr(kLastCompletedKey.size()));
    } else if (text.starts_with(kLastCycleKey)) {
      state.lastCycle = secondsOf(text.substr(kLastCycleKey.size()));
    } else if (text.starts_with(kLastFailureKey)) {
      state.lastFailure = text.substr(kLastFailureKey.size());
    }
  }
  return state;
}

void recordCycleOutcome(bool completed, const std::string& failure, int64_t now,
                        Platform& platform) {
  std::optional<int64_t> lastCompleted;
  if (completed) {
    lastCompleted = now;
  } else {
    try {
      lastCompleted = readCycleState(platform).lastCompleted;
    } catch (const std::exception&) {
      // An unreadable record is replaced; the time of the last completed cycle is lost with it.
    }
  }
  Lines lines;
  // Without a known completion the line is left out, which reads back as no time. After a
  // completion at 1600, a failure at 1700 writes 1600 here and 1700 below.
  if (lastCompleted)
    lines.push_back(std::string(kLastCompletedKey) + std::to_string(*lastCompleted));
  lines.push_back(std::string(kLastCycleKey) + std::to_string(now));
  // Readers take an empty failure for a completed cycle, so a failure without text is written as
  // "failed". The text must fit one line because the record is read back line by line.
  lines.push_back(std::string(kLastFailureKey) + (completed         ? std::string()
                                                  : failure.empty() ? std::string("failed")
                                                                    : oneLine(failure)));
  writeLineFile(cycleStatePath(), lines, platform);
}

}  // namespace punchvane
