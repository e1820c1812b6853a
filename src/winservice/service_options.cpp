// Windows only.
#include "winservice/service_options.h"

// windows.h comes before the other system headers, which rely on it.
// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

#include "platform/windows_text.h"

namespace punchvane {

// Turns the service arguments of a command line into one checked ServiceOptions value and derives
// the folder and event source names that go with it. The caller hands each argument to take(),
// which remembers between calls whether an option still waits for its value. finish() comes last,
// since only then is it known that a value is missing; it fills in defaults, rejects options that
// do not fit together and makes the directory absolute.
const char kDefaultServiceName[] = "punchvaned";

namespace {

constexpr char kProgramDirName[] = "Punchvane";
constexpr char kEventSourceBase[] = "Punchvane";

// The first call returns the size with the terminating null, the second the length without it. For
// C:\a that is 5, then 4, so the resize drops the null from the string.
std::string absolutePath(const std::string& path) {
  std::wstring wide = wideFromUtf8(path);
  DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) throw Win32Error("cannot make " + path + " an absolute path", GetLastError());
  std::wstring full(length, L'\0');
  length = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  full.resize(length);
  return utf8FromWide(full);
}

}  // namespace

bool ServiceOptionReader::take(const std::string& arg) {
  if (awaiting_ != Awaiting::Option) {
    // An argument starting with two dashes counts as the next option, not as a value: "--name
    // --account" fails here with "--name needs a value".
    if (arg.empty() || arg.rfind("--", 0) == 0)
      throw UsageError(awaitingOption_ + " needs a value");
    switch (awaiting_) {
      case Awaiting::Name:
        options_.name = arg;
        nameGiven_ = true;
        break;
      case Awaiting::Account:
        options_.account = arg;
        break;
      // Not reached, as the if above has ruled this value out.
      case Awaiting::Option:
        break;
    }
    awaiting_ = Awaiting::Option;
    return true;
  }
  auto setAction = [&](ServiceOptions::Action action) {
    // Giving the same action twice is refused as well, not only two different ones.
    if (actionGiven_) {
      throw UsageError("only one of --service, --install-service and --remove-service");
    }
    actionGiven_ = true;
    options_.action = action;
    return true;
  };
  // The option's text is kept so that a missing value can be reported by name, here or in
  // finish().
  auto awaitValue = [&](Awaiting what) {
    awaiting_ = what;
    awaitingOption_ = arg;
    return true;
  };
  if (arg == "--service") return setAction(ServiceOptions::Action::Run);
  if (arg == "--install-service") return setAction(ServiceOptions::Action::InstallService);
  if (arg == "--remove-service") return setAction(ServiceOptions::Action::RemoveService);
  if (arg == "--name") return awaitValue(Awaiting::Name);
  if (arg == "--account") return awaitValue(Awaiting::Account);
  return false;
}

ServiceOptions ServiceOptionReader::finish(const std::string& dir) {
  if (awaiting_ != Awaiting::Option) throw UsageError(awaitingOption_ + " needs a value");
  // Works on a copy, so the reader's own state stays as it was read.
  ServiceOptions options = options_;
  // The program's --dir has a default of its own, which removing a service does not need.
  options.dir = options.action == ServiceOptions::Action::RemoveService ? "" : dir;
  if (options.name.empty()) options.name = kDefaultServiceName;
  if (options.name.find_first_of("/\\") != std::string::npos) {
    throw UsageError("a service name cannot contain / or \\: " + options.name);
  }
  if (options.action == ServiceOptions::Action::RemoveService &&
      (!options.dir.empty() || !options.account.empty())) {
    throw UsageError("--remove-service takes only --name");
  }
  // --account without an action ends here too, because Run is the default action.
  if (options.action == ServiceOptions::Action::Run && !options.account.empty()) {
    throw UsageError("--account goes with --install-service");
  }
  if (options.action != ServiceOptions::Action::RemoveService) {
    options.dir = absolutePath(options.dir.empty() ? defaultProgramDir() : options.dir);
  }
  return options;
}

// The folder string is allocated by the shell and must be freed on both paths; CoTaskMemFree
// accepts null. The text is converted to a string of its own before the buffer goes.
std::string defaultProgramDir() {
  wchar_t* folder = nullptr;
  HRESULT result = SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &folder);
  if (FAILED(result)) {
    CoTaskMemFree(folder);
    throw Win32Error("cannot find the ProgramData folder", static_cast<DWORD>(result));
  }
  std::string path = utf8FromWide(folder);
  CoTaskMemFree(folder);
  return path + "\\" + kProgramDirName;
}

// The comparison is by exact case, so Punchvaned counts as another name and gives
// Punchvane$Punchvaned.
std::string eventSourceName(const std::string& serviceName) {
  if (serviceName == kDefaultServiceName) return kEventSourceBase;
  return std::string(kEventSourceBase) + "$" + serviceName;
}

}  // namespace punchvane
