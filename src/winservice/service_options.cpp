// Windows only.
#include "winservice/service_options.h"

// windows.h comes before the other system headers, which rely on it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
// clang-format on

#include "winservice/wide_text.h"
#include "winservice/win32_error.h"

namespace punchvane {

const char kDefaultServiceName[] = "punchvaned";

namespace {

constexpr char kProgramDirName[] = "Punchvane";
constexpr char kEventSourceBase[] = "Punchvane";

std::string absolutePath(const std::string& path) {
  std::wstring wide = toUtf16(path);
  DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) throw Win32Error("cannot make " + path + " an absolute path", GetLastError());
  std::wstring full(length, L'\0');
  length = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  full.resize(length);
  return toUtf8(full);
}

}  // namespace

ServiceOptions parseServiceOptions(const std::vector<std::string>& args) {
  ServiceOptions options;
  bool actionGiven = false;
  auto setAction = [&](ServiceOptions::Action action) {
    if (actionGiven) {
      throw UsageError("only one of --service, --install-service and --remove-service");
    }
    actionGiven = true;
    options.action = action;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size() || args[i + 1].empty()) throw UsageError(arg + " needs a value");
      return args[++i];
    };
    if (arg == "--service") {
      setAction(ServiceOptions::Action::Run);
    } else if (arg == "--install-service") {
      setAction(ServiceOptions::Action::InstallService);
    } else if (arg == "--remove-service") {
      setAction(ServiceOptions::Action::RemoveService);
    } else if (arg == "--name") {
      options.name = value();
    } else if (arg == "--dir") {
      options.dir = value();
    } else if (arg == "--account") {
      options.account = value();
    } else {
      throw UsageError("unknown argument: " + arg);
    }
  }
  if (options.name.empty()) options.name = kDefaultServiceName;
  if (options.name.find_first_of("/\\") != std::string::npos) {
    throw UsageError("a service name cannot contain / or \\: " + options.name);
  }
  if (options.action == ServiceOptions::Action::RemoveService &&
      (!options.dir.empty() || !options.account.empty())) {
    throw UsageError("--remove-service takes only --name");
  }
  if (options.action == ServiceOptions::Action::Run && !options.account.empty()) {
    throw UsageError("--account goes with --install-service");
  }
  options.dir = absolutePath(options.dir.empty() ? defaultProgramDir() : options.dir);
  return options;
}

std::string serviceUsage(const std::string& program) {
  return "usage: " + program + " [--service] [--name NAME] [--dir DIR]\n" +  //
         "       " + program +
         " --install-service [--name NAME] [--dir DIR] [--account ACCOUNT]\n" + "       " +
         program + " --remove-service [--name NAME]\n" + "NAME defaults to " + kDefaultServiceName +
         ", DIR to %ProgramData%\\" + kProgramDirName + ", ACCOUNT to LocalSystem.\n";
}

std::string defaultProgramDir() {
  wchar_t* folder = nullptr;
  HRESULT result = SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &folder);
  if (FAILED(result)) {
    CoTaskMemFree(folder);
    throw Win32Error("cannot find the ProgramData folder", static_cast<DWORD>(result));
  }
  std::string path = toUtf8(folder);
  CoTaskMemFree(folder);
  return path + "\\" + kProgramDirName;
}

std::string eventSourceName(const std::string& serviceName) {
  if (serviceName == kDefaultServiceName) return kEventSourceBase;
  return std::string(kEventSourceBase) + "$" + serviceName;
}

std::vector<std::string> commandLineArguments() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) throw Win32Error("cannot read the command line", GetLastError());
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(toUtf8(argv[i]));
  LocalFree(argv);
  return args;
}

}  // namespace punchvane
