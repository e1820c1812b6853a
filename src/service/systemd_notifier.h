// Tells the service manager how the service is doing (sd_notify): READY=1, STATUS=, WATCHDOG=1
// and STOPPING=1. Without NOTIFY_SOCKET every call does nothing.
#pragma once

#include <chrono>
#include <string_view>

namespace punchvane {

class SystemdNotifier {
 public:
  // Reads the watchdog interval the manager set (WATCHDOG_USEC, for this process).
  SystemdNotifier();

  // Start-up has been tried: the service is ready and says so with its status.
  void ready(std::string_view status);
  void status(std::string_view status);
  void stopping();

  // Whether the manager watches the service, and how often a keep-alive must come at the latest.
  bool watchdogEnabled() const { return watchdogInterval_.count() > 0; }
  std::chrono::microseconds watchdogInterval() const { return watchdogInterval_; }
  // How long the service may wait between keep-alives: half the watchdog interval.
  std::chrono::microseconds keepAlivePeriod() const { return watchdogInterval_ / 2; }
  // Sends WATCHDOG=1 when the watchdog is on.
  void keepAlive();
  // Sends WATCHDOG=1 when the last keep-alive is older than a quarter of the watchdog interval;
  // cheap enough to be called for every row of a cycle.
  void keepAliveIfDue();

 private:
  void send(std::string_view message);

  std::chrono::microseconds watchdogInterval_{0};
  std::chrono::steady_clock::time_point lastKeepAlive_;
};

}  // namespace punchvane
