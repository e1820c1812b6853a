#include "export/run_control.h"

#include <algorithm>

#include "export/reexport_request.h"

namespace punchvane {

void RunControl::toggleExport() {
  timer_.setEnabled(!stopCaption_);
  stopCaption_ = !stopCaption_;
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
