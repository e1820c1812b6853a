// The window's logic that needs no window toolkit: whether the export runs, the run button's
// caption, when a cycle may start and when the program may end, what the status line says and
// what the operator is told after a cycle. A window (Qt's, or a native one) draws what this
// decides and runs the cycle itself, off its own thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "export/export_cycle.h"
#include "export/regional_settings.h"
#include "util/date_time.h"
#include "window/export_timer.h"

namespace punchvane {

// The run button's captions.
inline constexpr const char* kStopCaption = "Stop";
inline constexpr const char* kStartCaption = "Start";

// What a window does once a cycle has ended, in this order: clears the grid when asked, shows
// each warning (a box that holds up nothing), then reports the failure, if any, as an error.
struct CycleEnd {
  bool clearGrid = false;
  std::vector<std::string> warnings;
  std::optional<std::string> failure;
};

// Not thread-safe: the window's own thread calls every function. `timer` must outlive it.
class RunControl {
 public:
  explicit RunControl(ExportTimer& timer) : timer_(timer) {}

  // The run button: when it reads "Stop" the timer goes off and it reads "Start"; otherwise the
  // timer goes on and it reads "Stop". A cycle that runs goes on either way. While the export
  // waits for a settings file it stays stopped.
  void toggleExport();

  // The export waits for a missing settings file (settings_files.h; `refusal` its text): the
  // timer goes off, the run button reads "Start", and the status line says what is missing until
  // releaseSettingsHold(). True when `refusal` differs from the text held before (none at
  // first), so that the window tells it once in a box.
  bool holdForSettings(const std::string& refusal);
  bool heldForSettings() const { return !settingsRefusal_.empty(); }
  // The settings files are there: the timer goes on and the button reads "Stop".
  void releaseSettingsHold();
  const char* runCaption() const { return stopCaption_ ? kStopCaption : kStartCaption; }

  // A tick of the timer or another request to run a cycle: true when the window is to start one
  // now, which then counts as running and has the timer off. False while a cycle runs and once
  // the program is to end.
  bool beginCycle();
  bool cycleRunning() const { return cycleRunning_; }
  // The cycle begun last has ended with `report`. The timer goes on only after a completed cycle,
  // so that a failed or early ended one leaves the export stopped, and then the button offers to
  // start it. Two failures are no error: a cycle that found another exporter at work (busy) keeps
  // the export running, and the status line names the holder until the next cycle ends; one that
  // found a settings file missing holds the export for it (holdForSettings(), its text a warning
  // when new). Each of the settings' warnings is shown with the first cycle that has it, again
  // only after a cycle without it. The failure: the cycle's, or else a re-export request refused
  // while the export went on.
  CycleEnd endCycle(const CycleReport& report);

  // The operator asks to end the program: true when it may end now. While a cycle runs it may
  // not: the end waits until the cycle has written its files and marked its rows, and no cycle
  // begins after it.
  bool requestEnd();
  bool endRequested() const { return endRequested_; }

  // "<time> (running: <interval / 1000> Sek.)" or "<time> (stopped)", as the timer stands,
  // followed by " - <text>" while the export waits for a settings file or after a cycle skipped
  // for another exporter.
  std::string statusLine(const DateTime& now, const RegionalSettings& regional) const;

 private:
  ExportTimer& timer_;
  bool stopCaption_ = true;
  bool cycleRunning_ = false;
  bool endRequested_ = false;
  std::vector<std::string> shownSettingsWarnings_;  // the settings' warnings last shown
  std::string settingsRefusal_;  // what the export waits for; empty when it waits for nothing
  std::string busyNotice_;       // the last cycle's text when another exporter was at work
};

// Which progress reports of a cycle are worth showing: a bar that repaints on every new value
// needs no more than about 500 steps over the rows. Every pass's first and last value is shown,
// and a value below the last one shown starts a new pass (the marking after the walk).
class ProgressSteps {
 public:
  bool worthShowing(size_t done, size_t total);

 private:
  size_t shownDone_ = 0;
  size_t shownTotal_ = 0;
};

}  // namespace punchvane
