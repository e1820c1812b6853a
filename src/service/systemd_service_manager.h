// Linux: systemd as the export service's manager (service_manager.h). Tells it how the service is
// doing with sd_notify (READY=1, STATUS=, WATCHDOG=1, STOPPING=1; without NOTIFY_SOCKET nothing is
// sent), keeps its watchdog fed at half the interval it set (WATCHDOG_USEC), and takes SIGTERM and
// SIGINT as requests to stop. While an object of this type lives, both signals are blocked in the
// process and stay pending until waitForStop() takes them, so a signal that arrives during an
// export cycle lets the cycle finish, and one that arrives between a check and a wait is not lost.
#pragma once

#include <chrono>
#include <memory>
#include <string_view>

#include "service/service_manager.h"

namespace punchvane {

class SystemdServiceManager : public ServiceManager {
 public:
  // Blocks SIGTERM and SIGINT and reads the watchdog interval; create it before any other work,
  // so that no stop request is missed.
  SystemdServiceManager();
  // Restores the signal mask that was in force before.
  ~SystemdServiceManager() override;
  SystemdServiceManager(const SystemdServiceManager&) = delete;
  SystemdServiceManager& operator=(const SystemdServiceManager&) = delete;

  void ready(std::string_view status) override;
  void status(std::string_view status) override;
  void stopping() override;
  // Half the watchdog interval; zero when the watchdog is off.
  std::chrono::microseconds keepAlivePeriod() const override { return watchdogInterval_ / 2; }
  // Sends WATCHDOG=1 when the watchdog is on.
  void keepAlive() override;
  // Sends WATCHDOG=1 when the last keep-alive is older than a quarter of the watchdog interval.
  void keepAliveIfDue() override;
  bool waitForStop(std::chrono::milliseconds duration) override;

 private:
  void send(std::string_view message);

  std::chrono::microseconds watchdogInterval_{0};
  std::chrono::steady_clock::time_point lastKeepAlive_;
  // The signal sets.
  struct Masks;
  std::unique_ptr<Masks> masks_;
};

}  // namespace punchvane
