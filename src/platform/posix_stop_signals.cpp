// The stop signals on Linux: SIGTERM and SIGINT blocked, and taken with sigtimedwait.
#include <signal.h>

#include <cerrno>
#include <ctime>

#include "platform/stop_signals.h"

namespace punchvane {

// Defined here to keep sigset_t out of the header; the destructor has to follow it, since
// unique_ptr needs the complete type.
struct StopSignals::Masks {
  sigset_t stopSet;
  sigset_t savedMask;
};

StopSignals::StopSignals() : masks_(std::make_unique<Masks>()) {
  sigemptyset(&masks_->stopSet);
  sigaddset(&masks_->stopSet, SIGTERM);
  sigaddset(&masks_->stopSet, SIGINT);
  // Threads started later inherit this mask.
  sigprocmask(SIG_BLOCK, &masks_->stopSet, &masks_->savedMask);
}

// A stop signal still pending is delivered here if the saved mask lets it through.
StopSignals::~StopSignals() { sigprocmask(SIG_SETMASK, &masks_->savedMask, nullptr); }

bool StopSignals::waitFor(std::chrono::milliseconds duration,
                          std::chrono::microseconds keepAlivePeriod,
                          const std::function<void()>& keepAlive) {
  using std::chrono::steady_clock;
  const steady_clock::time_point deadline = steady_clock::now() + duration;
  for (;;) {
    const steady_clock::time_point now = steady_clock::now();
    // Past the deadline the slice is zero, which still polls once for a pending signal.
    std::chrono::nanoseconds slice = now < deadline ? deadline - now : steady_clock::duration{0};
    // With a duration of 1000 ms and a period of 300 ms the slices are about 300, 300, 300 and 100
    // ms, with `keepAlive` called after the first three.
    if (keepAlivePeriod.count() > 0 && slice > keepAlivePeriod) slice = keepAlivePeriod;
    timespec timeout{};
    timeout.tv_sec = static_cast<time_t>(slice.count() / 1'000'000'000);
    timeout.tv_nsec = static_cast<long>(slice.count() % 1'000'000'000);
    if (sigtimedwait(&masks_->stopSet, nullptr, &timeout) >= 0) return true;
    // EINTR: another signal was handled; EAGAIN: this slice is over.
    if (errno == EAGAIN) {
      if (steady_clock::now() >= deadline) return false;
      if (keepAlive) keepAlive();
    }
  }
}

}  // namespace punchvane
