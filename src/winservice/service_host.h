// Windows only. Runs a service body under the Service Control Manager, or in the console when the
// program was not started by it.
//
// Under the SCM the host reports START_PENDING, then RUNNING while the body runs on a thread of
// its own. Stop and Shutdown request the stop (scm_service_manager.h) and report STOP_PENDING;
// while the body finishes the step it is in, the host raises the checkpoint every second with a
// wait hint, so the SCM waits for it. When the body returns the host reports STOPPED with its exit
// code (a non-zero code as a service-specific error, which the SCM's failure actions count as a
// failure).
//
// When StartServiceCtrlDispatcherW fails with ERROR_FAILED_SERVICE_CONTROLLER_CONNECT (the
// program was started from a console), the same body runs on the calling thread, and Ctrl+C,
// Ctrl+Break and closing the console request the stop; the log then echoes to standard error.
//
// A body that throws is logged at error and ends with exit code 1. One host per process.
#pragma once

#include <functional>
#include <string>

#include "service/service_manager.h"
#include "winservice/event_log.h"
#include "winservice/scm_service_manager.h"

namespace punchvane {

// A service body: runs until `manager` asks it to stop (or it gives up), returns the exit code.
using ServiceBody = std::function<int(ServiceManager& manager)>;

class ServiceHost {
 public:
  // `log` must outlive the host.
  ServiceHost(std::string serviceName, ServiceBody body, EventLog& log);
  ~ServiceHost();
  ServiceHost(const ServiceHost&) = delete;
  ServiceHost& operator=(const ServiceHost&) = delete;

  // Runs the body to its end, as a service or in the console; returns the process's exit code.
  int run();

 private:
  static void WINAPI serviceMain(DWORD argc, wchar_t** argv);
  static DWORD WINAPI controlHandler(DWORD control, DWORD eventType, void* eventData,
                                     void* context);
  static BOOL WINAPI consoleHandler(DWORD event);

  void runAsService();
  int runInConsole();
  // Runs the body and turns an exception into an error entry and exit code 1.
  int runBody();
  void onStopControl();
  // Reports `state` to the SCM; the checkpoint rises with every pending report.
  void reportStatus(DWORD state, DWORD waitHint = 0);

  std::string name_;
  std::wstring wideName_;
  ServiceBody body_;
  EventLog& log_;
  ScmServiceManager manager_;
  HANDLE bodyDone_ = nullptr;  // set when the console run's body returned
  SERVICE_STATUS_HANDLE statusHandle_ = nullptr;
  CRITICAL_SECTION statusLock_;
  DWORD checkpoint_ = 0;
  DWORD currentState_ = SERVICE_STOPPED;
  int exitCode_ = 0;
};

}  // namespace punchvane
