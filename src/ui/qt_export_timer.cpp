#include "ui/qt_export_timer.h"

#include <algorithm>
#include <climits>

namespace punchvane {

namespace {

uint32_t heldInterval(uint32_t milliseconds) {
  return std::min<uint32_t>(milliseconds, static_cast<uint32_t>(INT_MAX));
}

}  // namespace

QtExportTimer::QtExportTimer(uint32_t interval, QObject* parent)
    : QObject(parent), interval_(heldInterval(interval)) {
  connect(&timer_, &QTimer::timeout, this, &QtExportTimer::timeout);
  startWait();
}

void QtExportTimer::setEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  if (on) {
    startWait();
  } else {
    timer_.stop();
  }
}

void QtExportTimer::setInterval(uint32_t milliseconds) {
  milliseconds = heldInterval(milliseconds);
  if (milliseconds == interval_) return;
  interval_ = milliseconds;
  if (enabled_) startWait();
}

void QtExportTimer::startWait() {
  ++waitsStarted_;
  if (interval_ == 0) {
    timer_.stop();
    return;
  }
  timer_.start(static_cast<int>(interval_));
}

}  // namespace punchvane
