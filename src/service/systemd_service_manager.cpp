// Linux: systemd as the export service's manager (systemd_service_manager.h): sd_notify, and
// SIGTERM and SIGINT blocked and taken with sigtimedwait.
#include "service/systemd_service_manager.h"

#include <signal.h>
#include <systemd/sd-daemon.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>

#include "util/one_line.h"

namespace punchvane {

// Defined here so that the header needs no signal.h; the class holds it by pointer.
struct SystemdServiceManager::Masks {
  sigset_t stopSet;
  sigset_t savedMask;
};

SystemdServiceManager::SystemdServiceManager() : masks_(std::make_unique<Masks>()) {
  sigemptyset(&masks_->stopSet);
  sigaddset(&masks_->stopSet, SIGTERM);
  sigaddset(&masks_->stopSet, SIGINT);
  // The old mask is saved in the same call that blocks the two signals, for the destructor to
  // restore. Threads started afterwards inherit the blocked mask; one started earlier could still
  // be ended by the signal's default action.
  sigprocmask(SIG_BLOCK, &masks_->stopSet, &masks_->savedMask);
  uint64_t usec = 0;
  if (sd_watchdog_enabled(0, &usec) > 0) watchdogInterval_ = std::chrono::microseconds(usec);
  lastKeepAlive_ = std::chrono::steady_clock::now();
}

SystemdServiceManager::~SystemdServiceManager() {
  sigprocmask(SIG_SETMASK, &masks_->savedMask, nullptr);
}

void SystemdServiceManager::ready(std::string_view status) {
  send("READY=1\nSTATUS=" + oneLine(status));
}

void SystemdServiceManager::status(std::string_view status) { send("STATUS=" + oneLine(status)); }

void SystemdServiceManager::stopping() { send("STOPPING=1"); }

void SystemdServiceManager::keepAlive() {
  if (watchdogInterval_.count() <= 0) return;
  // The time is noted here, so keep-alives sent while waiting also put off the next one in
  // keepAliveIfDue().
  lastKeepAlive_ = std::chrono::steady_clock::now();
  send("WATCHDOG=1");
}

void SystemdServiceManager::keepAliveIfDue() {
  if (watchdogInterval_.count() <= 0) return;
  if (std::chrono::steady_clock::now() - lastKeepAlive_ >= watchdogInterval_ / 4) keepAlive();
}

bool SystemdServiceManager::waitForStop(std::chrono::milliseconds duration) {
  using std::chrono::steady_clock;
  const std::chrono::microseconds keepAlivePeriod = this->keepAlivePeriod();
  const steady_clock::time_point deadline = steady_clock::now() + duration;
  for (;;) {
    const steady_clock::time_point now = steady_clock::now();
    // Once the deadline has passed the slice is zero, not negative, and sigtimedwait only polls. A
    // duration of 0 therefore still finds a pending request.
    std::chrono::nanoseconds slice = now < deadline ? deadline - now : steady_clock::duration{0};
    // With a watchdog interval of 30 s the period is 15 s, so a wait of 40 s runs in slices of
    // about 15, 15 and 10 s, with a keep-alive after the first two.
    if (keepAlivePeriod.count() > 0 && slice > keepAlivePeriod) slice = keepAlivePeriod;
    timespec timeout{};
    timeout.tv_sec = static_cast<time_t>(slice.count() / 1'000'000'000);
    timeout.tv_nsec = static_cast<long>(slice.count() % 1'000'000'000);
    // Taking the signal removes it from the pending set, so one request ends one wait.
    if (sigtimedwait(&masks_->stopSet, nullptr, &timeout) >= 0) return true;
    // EINTR: another signal was handled; EAGAIN: this slice is over.
    if (errno == EAGAIN) {
      if (steady_clock::now() >= deadline) return false;
      keepAlive();
    }
  }
}

void SystemdServiceManager::send(std::string_view message) {
  // A manager that cannot be told is no reason to stop exporting; the result is not needed.
  sd_notify(0, std::string(message).c_str());
}

}  // namespace punchvane
