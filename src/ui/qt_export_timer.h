// The export timer on a QTimer.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>

#include "window/toolkit_export_timer.h"

namespace punchvane {

// The window's export timer, whose ticks run the export cycle and arrive as timeout(); its
// contract is ToolkitExportTimer's.
class QtExportTimer final : public QObject, public ToolkitExportTimer {
  Q_OBJECT

 public:
  // Starts switched on, with its first wait begun.
  explicit QtExportTimer(uint32_t interval, QObject* parent = nullptr);

  // Whether a tick is pending: on, with an interval above 0.
  bool ticking() const { return timer_.isActive(); }

 signals:
  void timeout();

 private:
  void beginWait(uint32_t milliseconds) override { timer_.start(static_cast<int>(milliseconds)); }
  void endWait() override { timer_.stop(); }

  QTimer timer_;
};

}  // namespace punchvane
