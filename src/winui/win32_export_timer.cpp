// Windows only.
#include "winui/win32_export_timer.h"

#include <algorithm>
#include <climits>

namespace punchvane {

namespace {

uint32_t heldInterval(uint32_t milliseconds) {
  return std::min<uint32_t>(milliseconds, static_cast<uint32_t>(INT_MAX));
}

}  // namespace

Win32ExportTimer::Win32ExportTimer(uint32_t interval) : interval_(heldInterval(interval)) {}

Win32ExportTimer::~Win32ExportTimer() { detach(); }

void Win32ExportTimer::attach(HWND window, UINT_PTR id) {
  detach();
  window_ = window;
  id_ = id;
  if (enabled_) startWait();
}

void Win32ExportTimer::detach() {
  stopWait();
  window_ = nullptr;
}

void Win32ExportTimer::setEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  if (on) {
    startWait();
  } else {
    stopWait();
  }
}

void Win32ExportTimer::setInterval(uint32_t milliseconds) {
  milliseconds = heldInterval(milliseconds);
  if (milliseconds == interval_) return;
  interval_ = milliseconds;
  if (enabled_) startWait();
}

void Win32ExportTimer::startWait() {
  if (window_ == nullptr) return;
  if (interval_ == 0) {
    stopWait();
    return;
  }
  // SetTimer on an id the window has already replaces that timer and starts a full wait.
  ::SetTimer(window_, id_, interval_, nullptr);
}

void Win32ExportTimer::stopWait() {
  if (window_ != nullptr) ::KillTimer(window_, id_);
}

}  // namespace punchvane
