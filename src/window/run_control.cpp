#include "window/run_control.h"

#include <algorithm>

#include "export/reexport_request.h"

namespace punchvane {

void RunControl::toggleExport() {
  if (heldForSettings()) return;
  timer_.setEnabled(!stopCaption_);
  stopCaption_ = !stopCaption_;
}

bool RunControl::holdForSettings(const std::string& refusal) {
  timer_.setEnabled(false);
  stopCaption_ = false;
  const bool changed = refusal != settingsRefusal_;
  settingsRefusal_ = refusal;
  return changed;
}

void RunControl::releaseSettingsHold() {
  if (!heldForSettings()) return;
  settingsRefusal_.clear();
  timer_.setEnabled(true);
  stopCaption_ = true;
}

bool RunControl::beginCycle() {
  if (cycleRunning_ || endRequested_) return false;
  cycleRunning_ = true;
  // The next wait begins when this cycle has ended, not while it runs.
  timer_.setEnabled(false);
  return true;
}

CycleEnd RunControl::endCycle(const CycleReport& report) {
  cycleRunning_ = false;
  CycleEnd end;
  busyNotice_.clear();
  if (report.busy) {
    // Nothing was read, written or marked, and the holder's cycle does the work: the next tick
    // tries again.
    busyNotice_ = report.failure;
    timer_.setEnabled(true);
    return end;
  }
  if (report.settingsMissing) {
    if (holdForSettings(report.failure)) end.warnings.push_back(report.failure);
    return end;
  }
  // A cycle that got to its end leaves nothing pending to show; a failed one leaves the rows it
  // fetched (or, when it failed before, what was shown before it).
  end.clearGrid = report.outcome != CycleReport::Outcome::Failed;
  if (report.outcome == CycleReport::Outcome::Completed) timer_.setEnabled(true);
  if (!timer_.enabled()) stopCaption_ = false;

  for (const std::string& warning : report.warnings) {
    if (std::find(shownSettingsWarnings_.begin(), shownSettingsWarnings_.end(), warning) ==
        shownSettingsWarnings_.end()) {
      end.warnings.push_back(warning);
    }
  }
  shownSettingsWarnings_ = report.warnings;

  if (report.outcome == CycleReport::Outcome::Failed) {
    end.failure = report.failure;
  } else if (report.reexport.state == ReexportOutcome::State::Refused) {
    // The export went on without the request; the operator learns why it was not served.
    end.failure = reexportText(report.reexport);
  }
  return end;
}

bool RunControl::requestEnd() {
  endRequested_ = true;
  return !cycleRunning_;
}

std::string RunControl::statusLine(const DateTime& now, const RegionalSettings& regional) const {
  std::string line = timeText(now, regional);
  if (timer_.enabled()) {
    line += " (running: " + std::to_string(timer_.interval() / 1000) + " Sek.)";
  } else {
    line += " (stopped)";
  }
  const std::string& notice = heldForSettings() ? settingsRefusal_ : busyNotice_;
  if (!notice.empty()) line += " - " + notice;
  return line;
}

bool ProgressSteps::worthShowing(size_t done, size_t total) {
  if (total == 0) return false;
  const size_t step = std::max<size_t>(1, total / 500);
  const bool sameBar = total == shownTotal_;
  if (sameBar && done != total && done >= shownDone_ && done - shownDone_ < step) return false;
  shownDone_ = done;
  shownTotal_ = total;
  return true;
}

}  // namespace punchvane
