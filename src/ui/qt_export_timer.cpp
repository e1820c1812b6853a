/*
 * Relays each QTimer tick as timeout(), connected before the first wait is started.
 */
#include "ui/qt_export_timer.h"

namespace punchvane {

QtExportTimer::QtExportTimer(uint32_t interval, QObject* parent)
    : QObject(parent), ToolkitExportTimer(interval) {
  connect(&timer_, &QTimer::timeout, this, &QtExportTimer::timeout);
  startWait();
}

}  // namespace punchvane
