/*
 * Turns the service's notices into sd_notify messages and paces the watchdog's keep-alives. The
 * constructor reads the interval once; while it is zero both keep-alive methods return without
 * sending.
 */
#include "service/systemd_notifier.h"

#include <systemd/sd-daemon.h>

#include <cstdint>
#include <string>

#include "util/one_line.h"

namespace punchvane {

SystemdNotifier::SystemdNotifier() {
  uint64_t usec = 0;
  // A result of 0 or below leaves the interval at zero, which means no watchdog.
  if (sd_watchdog_enabled(0, &usec) > 0) watchdogInterval_ = std::chrono::microseconds(usec);
  lastKeepAlive_ = std::chrono::steady_clock::now();
}

void SystemdNotifier::ready(std::string_view status) { send("READY=1\nSTATUS=" + oneLine(status)); }

void SystemdNotifier::status(std::string_view status) { send("STATUS=" + oneLine(status)); }

void SystemdNotifier::stopping() { send("STOPPING=1"); }

void SystemdNotifier::keepAlive() {
  if (!watchdogEnabled()) return;
  lastKeepAlive_ = std::chrono::steady_clock::now();
  send("WATCHDOG=1");
}

void SystemdNotifier::keepAliveIfDue() {
  if (!watchdogEnabled()) return;
  // With an interval of 30 s, calls within 7.5 s of the last keep-alive send nothing.
  if (std::chrono::steady_clock::now() - lastKeepAlive_ >= watchdogInterval_ / 4) keepAlive();
}

void SystemdNotifier::send(std::string_view message) {
  // A manager that cannot be told is no reason to stop exporting; the result is not needed.
  sd_notify(0, std::string(message).c_str());
}

}  // namespace punchvane
