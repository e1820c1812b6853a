/*
 * Keeps the timer's on/off state and interval, and passes only real changes on to the toolkit's
 * beginWait and endWait through startWait.
 */
#include "window/toolkit_export_timer.h"

#include <algorithm>
#include <climits>

namespace punchvane {

namespace {

uint32_t heldInterval(uint32_t milliseconds) {
  return std::min<uint32_t>(milliseconds, static_cast<uint32_t>(INT_MAX));
}

}  // namespace

ToolkitExportTimer::ToolkitExportTimer(uint32_t interval) : interval_(heldInterval(interval)) {}

void ToolkitExportTimer::setEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  if (on) {
    startWait();
  } else {
    endWait();
  }
}

void ToolkitExportTimer::setInterval(uint32_t milliseconds) {
  // Held before the comparison, so 3000000000 set when interval_ is already 2147483647 counts as
  // no change and the running wait goes on.
  milliseconds = heldInterval(milliseconds);
  if (milliseconds == interval_) return;
  interval_ = milliseconds;
  if (enabled_) startWait();
}

void ToolkitExportTimer::startWait() {
  ++waitsStarted_;
  if (interval_ == 0) {
    endWait();
    return;
  }
  beginWait(interval_);
}

}  // namespace punchvane
