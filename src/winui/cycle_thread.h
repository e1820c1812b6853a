// Windows only: the export cycle of the native window, run off the window's thread. It reaches the
// window only through posted messages, as the Qt window's worker does through queued signals.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

#include "db/booking_store.h"
#include "db/fetched_rows.h"
#include "export/cycle_observer.h"
#include "export/export_cycle.h"
#include "util/date_time.h"
#include "window/run_control.h"

namespace punchvane {

// The messages it posts to the window. Each carries what the window shows by value, in memory the
// window takes over (takeRows, takeReport).
inline constexpr UINT kRowsShownMessage = WM_APP + 1;   // lParam: the fetched rows
inline constexpr UINT kProgressMessage = WM_APP + 2;    // wParam: done, lParam: total
inline constexpr UINT kCycleEndedMessage = WM_APP + 3;  // lParam: the cycle's report

// Owns one thread, on which each request runs one export cycle (through `platform`). `store`,
// `clock`, `platform` and the window must outlive it, and nothing else may use `store` while a
// cycle runs.
class CycleThread final : private CycleObserver {
 public:
  CycleThread(BookingStore& store, const Clock& clock, Platform& platform, HWND window);
  // Never cuts a cycle short: one that runs ends as it would have (files written, rows marked);
  // one asked for but not yet begun does not begin.
  ~CycleThread() override;
  CycleThread(const CycleThread&) = delete;
  CycleThread& operator=(const CycleThread&) = delete;

  // Asks for one cycle and returns at once; it ends with kCycleEndedMessage.
  void requestCycle();

  // The payloads of the messages, owned by the caller from here on.
  static std::shared_ptr<const FetchedRows> takeRows(LPARAM lParam);
  static CycleReport takeReport(LPARAM lParam);

 private:
  void loop();
  void rowsFetched(const std::shared_ptr<const FetchedRows>& rows) override;
  void progress(size_t done, size_t total) override;
  // Posts `payload` with `message`; frees it when the window is gone.
  template <typename T>
  void post(UINT message, std::unique_ptr<T> payload);

  ExportCycle cycle_;
  HWND window_;
  ProgressSteps progressSteps_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool cycleRequested_ = false;
  bool quit_ = false;
  std::thread thread_;  // last: it starts once everything above is made
};

}  // namespace punchvane
