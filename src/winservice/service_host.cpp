// Windows only.
#include "winservice/service_host.h"

#include <cstdio>
#include <exception>
#include <thread>

#include "platform/windows_text.h"

namespace punchvane {
namespace {

// The dispatcher's callbacks carry no context of ours.
ServiceHost* runningHost = nullptr;

// How long the SCM is told to wait for one more sign of progress while starting or stopping.
constexpr DWORD kWaitHintMs = 10000;
// How often the host raises the checkpoint while the body finishes its step.
constexpr DWORD kProgressPeriodMs = 1000;
// How long closing the console waits for the body before the system ends the process (Windows
// allows a handler about five seconds).
constexpr DWORD kConsoleCloseWaitMs = 4500;

}  // namespace

ServiceHost::ServiceHost(std::string serviceName, ServiceBody body, EventLog& log)
    : name_(std::move(serviceName)),
      wideName_(wideFromUtf8(name_)),
      body_(std::move(body)),
      log_(log) {
  InitializeCriticalSection(&statusLock_);
}

ServiceHost::~ServiceHost() {
  if (bodyDone_ != nullptr) CloseHandle(bodyDone_);
  DeleteCriticalSection(&statusLock_);
  if (runningHost == this) runningHost = nullptr;
}

int ServiceHost::run() {
  runningHost = this;
  SERVICE_TABLE_ENTRYW table[] = {{wideName_.data(), &ServiceHost::serviceMain},
                                  {nullptr, nullptr}};
  if (StartServiceCtrlDispatcherW(table)) return exitCode_;
  DWORD error = GetLastError();
  if (error != ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) {
    throw Win32Error("cannot connect to the Service Control Manager", error);
  }
  return runInConsole();
}

void WINAPI ServiceHost::serviceMain(DWORD, wchar_t**) { runningHost->runAsService(); }

void ServiceHost::runAsService() {
  statusHandle_ =
      RegisterServiceCtrlHandlerExW(wideName_.c_str(), &ServiceHost::controlHandler, this);
  if (statusHandle_ == nullptr) {
    log_.error(Win32Error("cannot register the service control handler", GetLastError()).what());
    exitCode_ = 1;
    return;
  }
  reportStatus(SERVICE_START_PENDING, kWaitHintMs);

  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (done == nullptr) {
    log_.error(Win32Error("cannot create an event", GetLastError()).what());
    exitCode_ = 1;
    reportStatus(SERVICE_STOPPED);
    return;
  }
  std::thread bodyThread([this, done] {
    exitCode_ = runBody();
    SetEvent(done);
  });
  reportStatus(SERVICE_RUNNING);
  while (WaitForSingleObject(done, kProgressPeriodMs) == WAIT_TIMEOUT) {
    // The body finishes the step it is in after a stop; tell the SCM it is making progress.
    if (manager_.requested()) reportStatus(SERVICE_STOP_PENDING, kWaitHintMs);
  }
  bodyThread.join();
  CloseHandle(done);
  reportStatus(SERVICE_STOPPED);
}

DWORD WINAPI ServiceHost::controlHandler(DWORD control, DWORD, void*, void* context) {
  auto* host = static_cast<ServiceHost*>(context);
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
      host->onStopControl();
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void ServiceHost::onStopControl() {
  // STOP_PENDING goes out before the request, so that it cannot follow the body's STOPPED.
  reportStatus(SERVICE_STOP_PENDING, kWaitHintMs);
  manager_.request();
}

void ServiceHost::reportStatus(DWORD state, DWORD waitHint) {
  EnterCriticalSection(&statusLock_);
  // Once stopping, the service never reports running again; once stopped, nothing more.
  bool allowed = currentState_ != SERVICE_STOPPED || state == SERVICE_START_PENDING;
  if (currentState_ == SERVICE_STOP_PENDING && state == SERVICE_RUNNING) allowed = false;
  if (allowed) {
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted =
        state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    if (state == SERVICE_STOPPED && exitCode_ != 0) {
      status.dwWin32ExitCode = ERROR_SERVICE_SPECIFIC_ERROR;
      status.dwServiceSpecificExitCode = static_cast<DWORD>(exitCode_);
    }
    bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
    status.dwCheckPoint = pending ? ++checkpoint_ : 0;
    status.dwWaitHint = pending ? waitHint : 0;
    currentState_ = state;
    if (!SetServiceStatus(statusHandle_, &status)) {
      log_.warning(Win32Error("cannot report the service's state", GetLastError()).what());
    }
  }
  LeaveCriticalSection(&statusLock_);
}

int ServiceHost::runBody() {
  try {
    return body_(manager_);
  } catch (const std::exception& e) {
    log_.error(e.what());
  } catch (...) {
    log_.error("the service ended on an unknown exception");
  }
  return 1;
}

int ServiceHost::runInConsole() {
  log_.echoToStandardError(true);
  bodyDone_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (bodyDone_ == nullptr) throw Win32Error("cannot create an event", GetLastError());
  if (!SetConsoleCtrlHandler(&ServiceHost::consoleHandler, TRUE)) {
    throw Win32Error("cannot watch the console for Ctrl+C", GetLastError());
  }
  exitCode_ = runBody();
  SetEvent(bodyDone_);
  SetConsoleCtrlHandler(&ServiceHost::consoleHandler, FALSE);
  return exitCode_;
}

BOOL WINAPI ServiceHost::consoleHandler(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      runningHost->manager_.request();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process ends when this handler returns: give the body its step first.
      runningHost->manager_.request();
      WaitForSingleObject(runningHost->bodyDone_, kConsoleCloseWaitMs);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace punchvane
