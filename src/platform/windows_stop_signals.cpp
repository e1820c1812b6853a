// The stop signals on Windows: Ctrl+C, Ctrl+Break and the console's closing, logoff and shutdown,
// taken by a console control handler that sets an event.
#include <windows.h>

#include <atomic>

#include "platform/stop_signals.h"

namespace punchvane {

namespace {

// The event of the StopSignals that lives, for the handler; one at a time.
std::atomic<HANDLE> stopEvent{nullptr};

BOOL WINAPI onConsoleControl(DWORD) {
  const HANDLE event = stopEvent.load();
  if (event == nullptr) return FALSE;
  ::SetEvent(event);
  return TRUE;
}

}  // namespace

struct StopSignals::Masks {
  HANDLE event = nullptr;  // auto-reset: a wait takes the request it sees
};

StopSignals::StopSignals() : masks_(std::make_unique<Masks>()) {
  masks_->event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  stopEvent.store(masks_->event);
  ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

StopSignals::~StopSignals() {
  ::SetConsoleCtrlHandler(onConsoleControl, FALSE);
  stopEvent.store(nullptr);
  ::CloseHandle(masks_->event);
}

bool StopSignals::waitFor(std::chrono::milliseconds duration,
                          std::chrono::microseconds keepAlivePeriod,
                          const std::function<void()>& keepAlive) {
  using std::chrono::steady_clock;
  const steady_clock::time_point deadline = steady_clock::now() + duration;
  for (;;) {
    const steady_clock::time_point now = steady_clock::now();
    std::chrono::nanoseconds slice = now < deadline ? deadline - now : steady_clock::duration{0};
    if (keepAlivePeriod.count() > 0 && slice > keepAlivePeriod) slice = keepAlivePeriod;
    // Rounded up, so a slice under a millisecond does not spin.
    const auto milliseconds =
        std::chrono::ceil<std::chrono::milliseconds>(slice).count();
    if (::WaitForSingleObject(masks_->event, static_cast<DWORD>(milliseconds)) == WAIT_OBJECT_0) {
      return true;
    }
    if (steady_clock::now() >= deadline) return false;
    if (keepAlive) keepAlive();
  }
}

}  // namespace punchvane
