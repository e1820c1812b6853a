// Windows only.
#include "winservice/service_installer.h"

#include <windows.h>

#include <utility>

#include "winservice/event_log.h"
#include "winservice/wide_text.h"
#include "winservice/win32_error.h"

namespace punchvane {
namespace {

constexpr char kDisplayName[] = "Punchvane export";
constexpr char kDescription[] =
    "Exports the time-attendance bookings from the database into buchungen.txt at every "
    "interval. Program directory: ";
// Restart delays after the first, second and further failures; the count resets after a day.
constexpr DWORD kRestartDelaysMs[] = {10 * 1000, 60 * 1000, 5 * 60 * 1000};
constexpr DWORD kFailureCountResetSeconds = 24 * 60 * 60;
constexpr DWORD kStopWaitMs = 60 * 1000;
constexpr DWORD kStopPollMs = 250;

// A Win32Error with the advice that fits its code.
Win32Error failure(const std::string& what, DWORD code) {
  std::string advice;
  switch (code) {
    case ERROR_ACCESS_DENIED:
      advice = "run it from a command prompt started as administrator";
      break;
    case ERROR_SERVICE_MARKED_FOR_DELETE:
      advice = "close the Services console and Event Viewer (or restart Windows) and try again";
      break;
    default:
      break;
  }
  return Win32Error(what, code, advice);
}

class ServiceHandle {
 public:
  explicit ServiceHandle(SC_HANDLE handle) : handle_(handle) {}
  ~ServiceHandle() {
    if (handle_ != nullptr) CloseServiceHandle(handle_);
  }
  ServiceHandle(ServiceHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  ServiceHandle& operator=(ServiceHandle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  SC_HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  SC_HANDLE handle_;
};

ServiceHandle openManager(DWORD access) {
  ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, access));
  if (!manager) throw failure("cannot open the Service Control Manager", GetLastError());
  return manager;
}

std::wstring exePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) throw Win32Error("cannot find the program's own path", GetLastError());
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// `text` in double quotes as CommandLineToArgvW reads it back: backslashes before the closing
// quote are doubled (a directory such as C:\ ends in one).
std::wstring quoted(const std::wstring& text) {
  std::wstring result = L"\"" + text;
  size_t trailing = 0;
  while (trailing < text.size() && text[text.size() - 1 - trailing] == L'\\') ++trailing;
  result.append(trailing, L'\\');
  return result + L"\"";
}

std::string displayName(const std::string& serviceName) {
  if (serviceName == kDefaultServiceName) return kDisplayName;
  return std::string(kDisplayName) + " (" + serviceName + ")";
}

void configureFailureActions(SC_HANDLE service, const std::string& name, std::string& report) {
  SC_ACTION actions[std::size(kRestartDelaysMs)];
  for (size_t i = 0; i < std::size(kRestartDelaysMs); ++i) {
    actions[i].Type = SC_ACTION_RESTART;
    actions[i].Delay = kRestartDelaysMs[i];
  }
  SERVICE_FAILURE_ACTIONSW failureActions{};
  failureActions.dwResetPeriod = kFailureCountResetSeconds;
  failureActions.cActions = static_cast<DWORD>(std::size(actions));
  failureActions.lpsaActions = actions;
  if (!ChangeServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS, &failureActions)) {
    throw failure("cannot set the restart after a failure of service " + name, GetLastError());
  }
  // Without the flag only a crash counts as a failure, not a stop with an exit code.
  SERVICE_FAILURE_ACTIONS_FLAG flag{};
  flag.fFailureActionsOnNonCrashFailures = TRUE;
  if (!ChangeServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &flag)) {
    DWORD error = GetLastError();
    if (error != ERROR_INVALID_LEVEL) {
      throw failure("cannot set the restart after a failure of service " + name, error);
    }
    // Only systems before Vista, and Wine, lack the flag; the restart after a crash stays.
    report += "warning: this system restarts service " + name +
              " only after a crash, not after a stop with an error (" + win32ErrorText(error) +
              ")\n";
  }
  report += "service " + name + " restarts after a failure (after 10 s, 1 min, then 5 min)\n";
}

}  // namespace

std::string installService(const ServiceOptions& options) {
  const std::string& name = options.name;
  std::wstring exe = exePath();
  std::wstring command = quoted(exe) + L" --service --name " + toUtf16(name) + L" --dir " +
                         quoted(toUtf16(options.dir));
  std::wstring wideName = toUtf16(name);
  std::wstring wideDisplayName = toUtf16(displayName(name));
  std::wstring account = toUtf16(options.account);
  const wchar_t* accountOrSystem = account.empty() ? nullptr : account.c_str();
  std::string accountText = options.account.empty() ? "LocalSystem" : options.account;
  std::string report;

  ServiceHandle manager = openManager(SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE);
  ServiceHandle service(CreateServiceW(manager.get(), wideName.c_str(), wideDisplayName.c_str(),
                                       SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                       SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, command.c_str(),
                                       nullptr, nullptr, nullptr, accountOrSystem, nullptr));
  if (service) {
    report += "service " + name + " created (manual start, account " + accountText + ")\n";
  } else {
    DWORD error = GetLastError();
    if (error != ERROR_SERVICE_EXISTS) {
      throw failure("cannot create service " + name, error);
    }
    ServiceHandle existing(OpenServiceW(manager.get(), wideName.c_str(), SERVICE_ALL_ACCESS));
    if (!existing) throw failure("cannot open service " + name, GetLastError());
    if (!ChangeServiceConfigW(existing.get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                              SERVICE_NO_CHANGE, command.c_str(), nullptr, nullptr, nullptr,
                              accountOrSystem, nullptr, wideDisplayName.c_str())) {
      throw failure("cannot update service " + name, GetLastError());
    }
    report += "service " + name + " exists: program path and settings updated, start type kept\n";
    service = std::move(existing);
  }
  report += "  " + toUtf8(command) + "\n";

  std::wstring description = toUtf16(kDescription + options.dir);
  SERVICE_DESCRIPTIONW descriptionInfo{description.data()};
  if (!ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &descriptionInfo)) {
    throw failure("cannot set the description of service " + name, GetLastError());
  }
  configureFailureActions(service.get(), name, report);

  std::string source = eventSourceName(name);
  // A failure here leaves the service installed; the text says so.
  try {
    EventLog::registerSource(source, exe);
  } catch (const Win32Error& e) {
    throw Win32Error("service " + name + " is installed, but its event source " + source +
                         " could not be registered",
                     e.code(), "run the same command as administrator again");
  }
  report += "event source " + source + " registered (Windows Logs > Application)\n";
  return report;
}

std::string removeService(const std::string& serviceName) {
  const std::string& name = serviceName;
  std::wstring wideName = toUtf16(name);
  std::string report;
  ServiceHandle manager = openManager(SC_MANAGER_CONNECT);
  ServiceHandle service(
      OpenServiceW(manager.get(), wideName.c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
  if (!service) throw failure("cannot open service " + name, GetLastError());

  SERVICE_STATUS status{};
  if (!QueryServiceStatus(service.get(), &status)) {
    throw failure("cannot query service " + name, GetLastError());
  }
  if (status.dwCurrentState != SERVICE_STOPPED) {
    if (status.dwCurrentState != SERVICE_STOP_PENDING &&
        !ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
      DWORD error = GetLastError();
      if (error != ERROR_SERVICE_NOT_ACTIVE) throw failure("cannot stop service " + name, error);
    }
    DWORD waited = 0;
    while (QueryServiceStatus(service.get(), &status) && status.dwCurrentState != SERVICE_STOPPED) {
      if (waited >= kStopWaitMs) {
        throw Win32Error(
            "service " + name + " did not stop within " + std::to_string(kStopWaitMs / 1000) + " s",
            ERROR_SERVICE_REQUEST_TIMEOUT, "stop it (net stop " + name + ") and try again");
      }
      Sleep(kStopPollMs);
      waited += kStopPollMs;
    }
    report += "service " + name + " stopped\n";
  }
  if (!DeleteService(service.get())) {
    throw failure("cannot delete service " + name, GetLastError());
  }
  report += "service " + name + " deleted\n";
  std::string source = eventSourceName(name);
  EventLog::removeSource(source);
  report += "event source " + source + " removed\n";
  return report;
}

}  // namespace punchvane
