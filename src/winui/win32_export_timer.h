// Windows only: the export timer on a window's timer (SetTimer), whose ticks arrive at that window
// as WM_TIMER with the timer's id.
#pragma once

#include <windows.h>

#include <cstdint>

#include "window/export_timer.h"

namespace punchvane {

// Beyond ExportTimer's contract: an interval above INT_MAX milliseconds is held at INT_MAX, as in
// the Qt window. Until attach() gives it a window, it only keeps its state; attach() starts the
// first wait when it is on. The window's thread calls every function.
class Win32ExportTimer final : public ExportTimer {
 public:
  // Starts switched on.
  explicit Win32ExportTimer(uint32_t interval);
  Win32ExportTimer(const Win32ExportTimer&) = delete;
  Win32ExportTimer& operator=(const Win32ExportTimer&) = delete;
  ~Win32ExportTimer() override;

  // The window whose WM_TIMER with `id` carries the ticks; it must outlive the timer or detach().
  void attach(HWND window, UINT_PTR id);
  void detach();

  bool enabled() const override { return enabled_; }
  void setEnabled(bool on) override;
  uint32_t interval() const override { return interval_; }
  void setInterval(uint32_t milliseconds) override;

 private:
  void startWait();
  void stopWait();

  HWND window_ = nullptr;
  UINT_PTR id_ = 0;
  bool enabled_ = true;
  uint32_t interval_;
};

}  // namespace punchvane
