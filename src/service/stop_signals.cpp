/*
 * Blocks SIGTERM and SIGINT for the object's lifetime and takes them synchronously in waitFor(). A
 * blocked signal stays pending, so one that came before the call ends the wait at once. The wait
 * is cut into slices, with a keep-alive between them.
 */
#include "service/stop_signals.h"

#include <cerrno>
#include <ctime>

namespace punchvane {

StopSignals::StopSignals() {
  sigemptyset(&stopSet_);
  sigaddset(&stopSet_, SIGTERM);
  sigaddset(&stopSet_, SIGINT);
  sigprocmask(SIG_BLOCK, &stopSet_, &savedMask_);
}

StopSignals::~StopSignals() { sigprocmask(SIG_SETMASK, &savedMask_, nullptr); }

bool StopSignals::waitFor(std::chrono::milliseconds duration,
                          std::chrono::microseconds keepAlivePeriod,
                          const std::function<void()>& keepAlive) {
  using std::chrono::steady_clock;
  const steady_clock::time_point deadline = steady_clock::now() + duration;
  for (;;) {
    const steady_clock::time_point now = steady_clock::now();
    std::chrono::nanoseconds slice = now < deadline ? deadline - now : steady_clock::duration{0};
    // A period of zero leaves the wait in one piece.
    if (keepAlivePeriod.count() > 0 && slice > keepAlivePeriod) slice = keepAlivePeriod;
    timespec timeout{};
    timeout.tv_sec = static_cast<time_t>(slice.count() / 1'000'000'000);
    timeout.tv_nsec = static_cast<long>(slice.count() % 1'000'000'000);
    if (sigtimedwait(&stopSet_, nullptr, &timeout) >= 0) return true;
    // EINTR: another signal was handled; EAGAIN: this slice is over.
    if (errno == EAGAIN) {
      // The deadline is tested first, so the last slice ends without a keep-alive.
      if (steady_clock::now() >= deadline) return false;
      if (keepAlive) keepAlive();
    }
  }
}

}  // namespace punchvane
