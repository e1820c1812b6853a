// Windows only: the export timer on a window's timer (SetTimer), whose ticks arrive at that window
// as WM_TIMER with the timer's id.
#pragma once

#include <windows.h>

#include <cstdint>

#include "window/toolkit_export_timer.h"

namespace punchvane {

// Its contract is ToolkitExportTimer's, as in the Qt window. Until attach() gives it a window, it
// only keeps its state; attach() starts the first wait when it is on. The window's thread calls
// every function.
class Win32ExportTimer final : public ToolkitExportTimer {
 public:
  // Starts switched on.
  explicit Win32ExportTimer(uint32_t interval) : ToolkitExportTimer(interval) {}
  Win32ExportTimer(const Win32ExportTimer&) = delete;
  Win32ExportTimer& operator=(const Win32ExportTimer&) = delete;
  ~Win32ExportTimer() override { detach(); }

  // The window whose WM_TIMER with `id` carries the ticks; it must outlive the timer or detach().
  void attach(HWND window, UINT_PTR id);
  void detach();

 private:
  void beginWait(uint32_t milliseconds) override;
  void endWait() override;

  HWND window_ = nullptr;
  UINT_PTR id_ = 0;
};

}  // namespace punchvane
