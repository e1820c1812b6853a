/*
 * Runs export cycles and turns the observer callbacks into signals for the window.
 */
#include "ui/cycle_worker.h"

#include <QMetaType>

namespace punchvane {

CycleWorker::CycleWorker(BookingStore& store, const Clock& clock, Platform& platform)
    : cycle_(store, *this, clock, platform) {
  // Queued signals copy their arguments into an event, which needs both types registered with Qt.
  qRegisterMetaType<std::shared_ptr<const FetchedRows>>();
  qRegisterMetaType<CycleReport>();
}

void CycleWorker::run() {
  progressSteps_ = ProgressSteps();
  emit cycleEnded(cycle_.run());
}

void CycleWorker::rowsFetched(const std::shared_ptr<const FetchedRows>& rows) {
  emit rowsShown(rows);
}

void CycleWorker::progress(size_t done, size_t total) {
  if (progressSteps_.worthShowing(done, total)) emit progressed(done, total);
}

}  // namespace punchvane
