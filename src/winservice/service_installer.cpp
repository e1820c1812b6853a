// Windows only.
#include "winservice/service_installer.h"

// windows.h comes before the other system headers, which rely on it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/windows_text.h"
#include "winservice/event_log.h"

namespace punchvane {
namespace {

// Installs, updates and removes the service through the Service Control Manager. installService()
// has the program directory checked before it changes anything, then creates the service or
// updates the one of that name, and sets description, failure actions and event source in turn.
// The command line it stores also records which folder a service serves: otherServiceOf() goes
// through the installed services and servedFolder() parses the folder back out, so writer and
// reader must agree on the format. removeService() stops the service before deleting it. Failures
// are thrown, and completed steps are collected in the returned report.
constexpr char kDisplayName[] = "Punchvane export";
constexpr char kDescription[] =
    "Exports the time-attendance bookings from the database into buchungen.txt at every "
    "interval. Program directory: ";
// Restart delays after the first, second and further failures; the count resets after a day.
constexpr DWORD kRestartDelaysMs[] = {10 * 1000, 60 * 1000, 5 * 60 * 1000};
constexpr DWORD kFailureCountResetSeconds = 24 * 60 * 60;
// removeService() adds up its sleeps, so the limit is 60000 / 250 = 240 of them; time spent in the
// status queries is not counted.
constexpr DWORD kStopWaitMs = 60 * 1000;
constexpr DWORD kStopPollMs = 250;

// The refusals of --install-service; "cannot install service NAME: " comes before each, the
// program directory in double quotes after the first two.
constexpr char kCannotInstall[] = "cannot install service ";
constexpr char kProgramDirMissing[] = "the program directory does not exist: ";
constexpr char kProgramDirIsAFile[] = "the program directory is a file, not a folder: ";
constexpr char kProgramDirServed[] = " serves the program directory already: ";
constexpr char kOneServicePerDir[] = "; one service per program directory";

// A Win32Error with the advice that fits its code.
Win32Error failure(const std::string& what, DWORD code) {
  std::string advice;
  switch (code) {
    case ERROR_ACCESS_DENIED:
      advice = "run it from a command prompt started as administrator";
      break;
    // A deleted service stays marked until the last open handle to it is closed, and a console
    // that shows it can hold one.
    case ERROR_SERVICE_MARKED_FOR_DELETE:
      advice = "close the Services console and Event Viewer (or restart Windows) and try again";
      break;
    default:
      break;
  }
  return Win32Error(what, code, advice);
}

// Owns one handle, of the manager or of a service, and closes it once. Declaring the moves rules
// out copies, so two objects cannot close the same handle. Null stands for a failed open: the
// destructor skips it, and callers test for it before they read GetLastError().
class ServiceHandle {
 public:
  explicit ServiceHandle(SC_HANDLE handle) : handle_(handle) {}
  ~ServiceHandle() {
    if (handle_ != nullptr) CloseServiceHandle(handle_);
  }
  ServiceHandle(ServiceHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  // The swap leaves the old handle with `other`, whose destructor closes it.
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
  // GetModuleFileNameW does not say how much room it needs: a path that does not fit is cut and
  // the result equals the buffer size. Only a length below the size is therefore a whole path;
  // otherwise the buffer grows from 260 to 520, 1040 and so on.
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

std::runtime_error installRefusal(const std::string& name, const std::string& reason) {
  return std::runtime_error(kCannotInstall + name + ": " + reason);
}

std::string quotedUtf8(const std::string& text) { return "\"" + text + "\""; }

// A folder as Windows names it: absolute, with \ for /, . and .. resolved, and without trailing
// separators but a root's ("C:\"). Empty when the path is no path.
std::wstring folderPath(const std::wstring& path) {
  // Asked with no buffer, the call returns the size including the terminating null; the second
  // call returns the length without it. C:\ap gives 6, then 5, and the resize drops the null.
  DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return {};
  std::wstring full(length, L'\0');
  length = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
  full.resize(length);
  while (full.size() > 1 && full.back() == L'\\' && full[full.size() - 2] != L':') full.pop_back();
  return full;
}

// Whether two folders are one, as Windows compares names: letter case does not count.
bool sameFolder(const std::wstring& a, const std::wstring& b) {
  // An empty path is folderPath()'s sign for no path, so it matches nothing, not even another
  // empty one. The final TRUE ignores case: C:\Data equals c:\data.
  return !a.empty() && CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                            static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The program directory of a Punchvane service, read from the binary path that installService
// gives it ("EXE" --service --name NAME --dir "DIR"); std::nullopt for any other service.
std::optional<std::wstring> servedFolder(const std::wstring& binaryPath) {
  int count = 0;
  // The array and its strings are one block that LocalFree releases; argv holds copies.
  std::unique_ptr<LPWSTR, decltype(&LocalFree)> args(CommandLineToArgvW(binaryPath.c_str(), &count),
                                                     &LocalFree);
  if (!args) return std::nullopt;
  const std::vector<std::wstring> argv(args.get(), args.get() + count);
  bool service = false;
  bool named = false;
  std::optional<std::wstring> dir;
  // Index 0 is the exe. The options may come in any order, and --name and --dir count only with an
  // argument after them. All three are required, because an unrelated service may well have a
  // --dir of its own.
  for (size_t i = 1; i < argv.size(); ++i) {
    if (argv[i] == L"--service") service = true;
    if (argv[i] == L"--name" && i + 1 < argv.size()) named = true;
    if (argv[i] == L"--dir" && i + 1 < argv.size()) dir = argv[i + 1];
  }
  if (!service || !named || !dir) return std::nullopt;
  return dir;
}

// Returns an empty string when the service cannot be opened or read. CommandLineToArgvW answers an
// empty string with the running exe's path alone, so servedFolder() finds no options and the
// service is passed over.
std::wstring binaryPathOf(SC_HANDLE manager, const wchar_t* serviceName) {
  ServiceHandle service(OpenServiceW(manager, serviceName, SERVICE_QUERY_CONFIG));
  if (!service) return {};
  DWORD needed = 0;
  // This call is meant to fail: without a buffer it only reports the size needed, which covers the
  // structure and the strings behind it.
  QueryServiceConfigW(service.get(), nullptr, 0, &needed);
  if (needed == 0) return {};
  std::vector<unsigned char> buffer(needed);
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  if (!QueryServiceConfigW(service.get(), config, needed, &needed)) return {};
  // The path points into `buffer`, so it has to be copied into the returned string before the
  // buffer goes.
  return config->lpBinaryPathName != nullptr ? config->lpBinaryPathName : L"";
}

// The name of another installed Punchvane service whose program directory is `folder`; empty
// when there is none. A service whose settings cannot be read is passed over.
std::string otherServiceOf(SC_HANDLE manager, const std::wstring& serviceName,
                           const std::wstring& folder) {
  std::vector<unsigned char> buffer;
  DWORD resume = 0;
  // The first call has an empty buffer and mainly learns the size. `resume` keeps the place
  // between calls, so each batch must be checked before the next call overwrites it; the names
  // point into the buffer as well.
  for (;;) {
    DWORD needed = 0;
    DWORD count = 0;
    const BOOL complete = EnumServicesStatusExW(
        manager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL, buffer.data(),
        static_cast<DWORD>(buffer.size()), &needed, &count, &resume, nullptr);
    const DWORD error = complete ? ERROR_SUCCESS : GetLastError();
    if (!complete && error != ERROR_MORE_DATA) {
      throw failure("cannot list the installed services", error);
    }
    const auto* services = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
      const wchar_t* name = services[i].lpServiceName;
      // The service being installed is skipped, or installing again with the same folder would be
      // refused. Service names ignore letter case, hence TRUE.
      if (CompareStringOrdinal(name, -1, serviceName.c_str(), -1, TRUE) == CSTR_EQUAL) continue;
      const std::optional<std::wstring> served = servedFolder(binaryPathOf(manager, name));
      // Both sides go through folderPath() first, so a stored D:/Export/ matches a requested
      // d:\export.
      if (served && sameFolder(folderPath(*served), folder)) return utf8FromWide(name);
    }
    if (complete) return {};
    // Too small a buffer: the call listed what fitted and says how much the rest needs.
    if (needed > buffer.size()) buffer.resize(needed);
  }
}

// Refuses a program directory that does not exist, and one that another installed Punchvane
// service serves already.
void checkProgramDir(SC_HANDLE manager, const ServiceOptions& options) {
  // The manager handle must carry the right to enumerate services, for otherServiceOf().
  const std::wstring folder = folderPath(wideFromUtf8(options.dir));
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (folder.empty() || attributes == INVALID_FILE_ATTRIBUTES) {
    throw installRefusal(options.name, kProgramDirMissing + quotedUtf8(options.dir));
  }
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it has to be ruled
  // out before this test.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    throw installRefusal(options.name, kProgramDirIsAFile + quotedUtf8(options.dir));
  }
  const std::string other = otherServiceOf(manager, wideFromUtf8(options.name), folder);
  if (!other.empty()) {
    throw installRefusal(options.name, "service " + other + kProgramDirServed +
                                           quotedUtf8(options.dir) + kOneServicePerDir);
  }
}

// The SCM wants display names to be unique, so a service with another name carries it in brackets:
// Nord gives "Punchvane export (Nord)".
std::string displayName(const std::string& serviceName) {
  if (serviceName == kDefaultServiceName) return kDisplayName;
  return std::string(kDisplayName) + " (" + serviceName + ")";
}

// Restart actions need a handle with SERVICE_START besides the right to change the configuration;
// installService() opens with SERVICE_ALL_ACCESS, which has both.
void configureFailureActions(SC_HANDLE service, const std::string& name, std::string& report) {
  SC_ACTION actions[std::size(kRestartDelaysMs)];
  for (size_t i = 0; i < std::size(kRestartDelaysMs); ++i) {
    actions[i].Type = SC_ACTION_RESTART;
    actions[i].Delay = kRestartDelaysMs[i];
  }
  SERVICE_FAILURE_ACTIONSW failureActions{};
  // This period is in seconds, the delays in milliseconds. The SCM repeats the last action, so a
  // fourth failure also waits 5 minutes.
  failureActions.dwResetPeriod = kFailureCountResetSeconds;
  failureActions.cActions = static_cast<DWORD>(std::size(actions));
  failureActions.lpsaActions = actions;
  if (!ChangeServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS, &failureActions)) {
    throw failure("cannot set the restart after a failure of service " + name, GetLastError());
  }
  // Without the flag only a crash counts as a failure, not a stop with an exit code.
  SERVICE_FAILURE_ACTIONS_FLAG flag{};
  // This is what makes a body's non-zero exit code lead to a restart: ServiceHost reports it with
  // STOPPED as a service-specific error.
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
  // The exe is quoted because Windows tries an unquoted path with spaces piece by piece:
  // C:\Program Files\a.exe would first be tried as C:\Program.exe. Changing the options here means
  // changing servedFolder() too.
  std::wstring command = quoted(exe) + L" --service --name " + wideFromUtf8(name) + L" --dir " +
                         quoted(wideFromUtf8(options.dir));
  std::wstring wideName = wideFromUtf8(name);
  std::wstring wideDisplayName = wideFromUtf8(displayName(name));
  std::wstring account = wideFromUtf8(options.account);
  // Null means LocalSystem to CreateServiceW, but to ChangeServiceConfigW it means that the
  // account stays as it is.
  const wchar_t* accountOrSystem = account.empty() ? nullptr : account.c_str();
  std::string accountText = options.account.empty() ? "LocalSystem" : options.account;
  std::string report;

  ServiceHandle manager =
      openManager(SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE | SC_MANAGER_ENUMERATE_SERVICE);
  // Has to come before CreateServiceW, so that a refusal leaves the system unchanged.
  checkProgramDir(manager.get(), options);
  ServiceHandle service(CreateServiceW(manager.get(), wideName.c_str(), wideDisplayName.c_str(),
                                       SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                       SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, command.c_str(),
                                       nullptr, nullptr, nullptr, accountOrSystem, nullptr));
  if (service) {
    report += "service " + name + " created (manual start, account " + accountText + ")\n";
  } else {
    // Creating first and falling back on ERROR_SERVICE_EXISTS leaves no gap between a check and
    // the creation.
    DWORD error = GetLastError();
    if (error != ERROR_SERVICE_EXISTS) {
      throw failure("cannot create service " + name, error);
    }
    ServiceHandle existing(OpenServiceW(manager.get(), wideName.c_str(), SERVICE_ALL_ACCESS));
    if (!existing) throw failure("cannot open service " + name, GetLastError());
    // SERVICE_NO_CHANGE keeps the service type, start type and error control. A running service is
    // not restarted, so the new command line applies from its next start.
    if (!ChangeServiceConfigW(existing.get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                              SERVICE_NO_CHANGE, command.c_str(), nullptr, nullptr, nullptr,
                              accountOrSystem, nullptr, wideDisplayName.c_str())) {
      throw failure("cannot update service " + name, GetLastError());
    }
    report += "service " + name + " exists: program path and settings updated, start type kept\n";
    // From here on `service` is valid on both paths; `existing` takes over the null.
    service = std::move(existing);
  }
  report += "  " + utf8FromWide(command) + "\n";

  std::wstring description = wideFromUtf8(kDescription + options.dir);
  // The structure wants a writable pointer, so `description` is a local string that lives through
  // the call.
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
  std::wstring wideName = wideFromUtf8(name);
  std::string report;
  ServiceHandle manager = openManager(SC_MANAGER_CONNECT);
  // Asks only for the rights that the steps below use: stop, query and delete.
  ServiceHandle service(
      OpenServiceW(manager.get(), wideName.c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
  if (!service) throw failure("cannot open service " + name, GetLastError());

  SERVICE_STATUS status{};
  if (!QueryServiceStatus(service.get(), &status)) {
    throw failure("cannot query service " + name, GetLastError());
  }
  if (status.dwCurrentState != SERVICE_STOPPED) {
    // A service that is already stopping is only waited for. ERROR_SERVICE_NOT_ACTIVE means it
    // ended between the query and the control, which is as good as a stop.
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
  // DeleteService only marks the service; the SCM drops it once it has stopped and its last handle
  // is closed, here when `service` goes out of scope.
  if (!DeleteService(service.get())) {
    throw failure("cannot delete service " + name, GetLastError());
  }
  report += "service " + name + " deleted\n";
  std::string source = eventSourceName(name);
  // Comes last, so that a service that could not be stopped or deleted keeps its event source.
  EventLog::removeSource(source);
  report += "event source " + source + " removed\n";
  return report;
}

}  // namespace punchvane
