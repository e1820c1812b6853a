// Windows only. The Service Control Manager as the export service's manager (service/
// service_manager.h). The service host (service_host.h) reports the service's state to the SCM
// itself, so the notices of state and status go nowhere, and the SCM keeps no watchdog. The request
// to stop is set once, by the SCM's Stop or Shutdown or by Ctrl+C, Ctrl+Break or closing the
// console, and never cleared: waitForStop() wakes at once on it, and a step that is running when it
// comes is finished, as nothing interrupts the body. Thread-safe: request() may come from any
// thread while the body waits.
#pragma once

#include <windows.h>

#include <chrono>
#include <string_view>

#include "service/service_manager.h"

namespace punchvane {

class ScmServiceManager : public ServiceManager {
 public:
  // Raises Win32Error when the stop event cannot be made.
  ScmServiceManager();
  ~ScmServiceManager() override;
  ScmServiceManager(const ScmServiceManager&) = delete;
  ScmServiceManager& operator=(const ScmServiceManager&) = delete;

  void ready(std::string_view) override {}
  void status(std::string_view) override {}
  void stopping() override {}
  std::chrono::microseconds keepAlivePeriod() const override { return {}; }
  void keepAlive() override {}
  void keepAliveIfDue() override {}
  bool waitForStop(std::chrono::milliseconds duration) override;

  // The host's side: the request to stop, and whether it came.
  void request();
  bool requested() const;

 private:
  HANDLE event_;  // manual-reset: set by request() and never cleared
};

}  // namespace punchvane
