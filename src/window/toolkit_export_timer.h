// ExportTimer's contract kept once for every window toolkit's timer: the state, and when a full
// wait begins. A toolkit's timer supplies only how a wait begins and ends.
#pragma once

#include <cstdint>

#include "window/export_timer.h"

namespace punchvane {

// Beyond ExportTimer's contract: an interval above INT_MAX milliseconds, the longest a QTimer or
// SetTimer waits, is held at INT_MAX, and interval() reports INT_MAX. Starts switched on; the
// toolkit's timer begins the first wait (startWait) once it can tick.
class ToolkitExportTimer : public ExportTimer {
 public:
  explicit ToolkitExportTimer(uint32_t interval);

  bool enabled() const final { return enabled_; }
  void setEnabled(bool on) final;
  uint32_t interval() const final { return interval_; }
  void setInterval(uint32_t milliseconds) final;
  // How many full waits have begun since creation.
  int waitsStarted() const { return waitsStarted_; }

 protected:
  // A full wait of `milliseconds` (1 to INT_MAX) begins, replacing one that runs.
  virtual void beginWait(uint32_t milliseconds) = 0;
  // No tick comes until the next beginWait.
  virtual void endWait() = 0;
  // A full wait begins: one of interval(), or none with an interval of 0.
  void startWait();

 private:
  bool enabled_ = true;
  uint32_t interval_;
  int waitsStarted_ = 0;
};

}  // namespace punchvane
