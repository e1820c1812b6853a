// The service manager that runs the export service, as the service sees it: it is told how the
// service is doing, it may watch the service for signs of life, and it asks the service to stop.
// Each manager has its own implementation: systemd's beside this file (systemd_service_manager.h),
// the Windows Service Control Manager's in src/winservice/. A manager that has no use for a notice
// ignores it.
#pragma once

#include <chrono>
#include <string_view>

namespace punchvane {

class ServiceManager {
 public:
  virtual ~ServiceManager() = default;

  // Start-up has been tried: the service is ready and says so with its status.
  virtual void ready(std::string_view status) = 0;
  // The service's status after a cycle, in one line.
  virtual void status(std::string_view status) = 0;
  // The service stops now.
  virtual void stopping() = 0;

  // How long the service may go between keep-alives while it waits; zero when the manager does
  // not watch it.
  virtual std::chrono::microseconds keepAlivePeriod() const = 0;
  // A sign of life, at once.
  virtual void keepAlive() = 0;
  // A sign of life when the last one is old enough to need another; cheap enough to be called
  // for every row of a cycle.
  virtual void keepAliveIfDue() = 0;

  // Waits up to `duration` for a request to stop, keeping alive at least every keepAlivePeriod()
  // meanwhile; true when the request came, also when it had come before the call. A request that
  // came during a cycle is not lost: the next wait returns at once.
  virtual bool waitForStop(std::chrono::milliseconds duration) = 0;
};

}  // namespace punchvane
