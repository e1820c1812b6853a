// The export cycle of the window, run off the window's thread: a worker that lives on a thread of
// its own and reports to the window only through queued signals.
#pragma once

#include <QObject>
#include <cstddef>
#include <memory>

#include "db/booking_store.h"
#include "db/fetched_rows.h"
#include "export/cycle_observer.h"
#include "export/export_cycle.h"
#include "util/date_time.h"
#include "window/run_control.h"

namespace punchvane {

// Made on the window's thread and moved to the cycle's thread, where run() is called. It touches
// no Qt object but itself: what the window shows travels by value through its signals (the
// fetched rows shared and no longer changed, the report copied). `store` and `clock` must outlive
// it, and nothing else may use `store` while a cycle runs.
class CycleWorker final : public QObject, private CycleObserver {
  Q_OBJECT

 public:
  CycleWorker(BookingStore& store, const Clock& clock, Platform& platform);

  // One export cycle; ends with cycleEnded.
  void run();

 signals:
  void rowsShown(std::shared_ptr<const punchvane::FetchedRows> rows);
  // Only the values worth a repaint (ProgressSteps).
  void progressed(qulonglong done, qulonglong total);
  void cycleEnded(punchvane::CycleReport report);

 private:
  void rowsFetched(const std::shared_ptr<const FetchedRows>& rows) override;
  void progress(size_t done, size_t total) override;

  ExportCycle cycle_;
  ProgressSteps progressSteps_;
};

}  // namespace punchvane
