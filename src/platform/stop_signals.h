// SIGTERM and SIGINT as requests to stop, taken only where the service can stop cleanly. While an
// object of this type lives, both signals are blocked in the process and stay pending until
// waitFor() takes them, so a signal that arrives during an export cycle lets the cycle finish,
// and one that arrives between a check and a wait is not lost. Each platform has its own
// implementation (posix_stop_signals.cpp).
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace punchvane {

class StopSignals {
 public:
  // Blocks SIGTERM and SIGINT; create it before any other work, so none is missed.
  StopSignals();
  // Restores the signal mask that was in force before.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Waits up to `duration` for a stop signal, taking one that is already pending at once. Calls
  // `keepAlive` at least every `keepAlivePeriod` while it waits (a zero period: never). Returns
  // true when a stop signal came.
  bool waitFor(std::chrono::milliseconds duration, std::chrono::microseconds keepAlivePeriod,
               const std::function<void()>& keepAlive);

 private:
  // The platform's signal sets.
  struct Masks;
  std::unique_ptr<Masks> masks_;
};

}  // namespace punchvane
