// Windows only.
#include "winui/win32_export_timer.h"

namespace punchvane {

void Win32ExportTimer::attach(HWND window, UINT_PTR id) {
  detach();
  window_ = window;
  id_ = id;
  if (enabled()) startWait();
}

void Win32ExportTimer::detach() {
  endWait();
  window_ = nullptr;
}

void Win32ExportTimer::beginWait(uint32_t milliseconds) {
  // SetTimer on an id the window has already replaces that timer and starts a full wait.
  if (window_ != nullptr) ::SetTimer(window_, id_, milliseconds, nullptr);
}

void Win32ExportTimer::endWait() {
  if (window_ != nullptr) ::KillTimer(window_, id_);
}

}  // namespace punchvane
