// The export timer on a QTimer.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>

#include "window/export_timer.h"

namespace punchvane {

// The window's export timer, whose ticks run the export cycle and arrive as timeout(). Beyond
// ExportTimer's contract: an interval above INT_MAX milliseconds, the longest a QTimer waits, is
// held at INT_MAX, and interval() reports INT_MAX.
class QtExportTimer final : public QObject, public ExportTimer {
  Q_OBJECT

 public:
  // Starts switched on.
  explicit QtExportTimer(uint32_t interval, QObject* parent = nullptr);

  bool enabled() const override { return enabled_; }
  void setEnabled(bool on) override;
  uint32_t interval() const override { return interval_; }
  void setInterval(uint32_t milliseconds) override;

  // How many full waits have begun since creation (the one at creation included).
  int waitsStarted() const { return waitsStarted_; }
  // Whether a tick is pending: on, with an interval above 0.
  bool ticking() const { return timer_.isActive(); }

 signals:
  void timeout();

 private:
  void startWait();

  QTimer timer_;
  bool enabled_ = true;
  uint32_t interval_;
  int waitsStarted_ = 0;
};

}  // namespace punchvane
