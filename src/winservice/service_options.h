// Windows only. The command line of a program that runs as a Windows service:
//   (none) or --service [--name NAME] [--dir DIR]   run the body: as the service NAME when the
//                                                   Service Control Manager started the program,
//                                                   in the console otherwise
//   --install-service [--name NAME] [--dir DIR] [--account ACCOUNT]
//   --remove-service [--name NAME]
// NAME defaults to "punchvaned", DIR to %ProgramData%\Punchvane; ACCOUNT is one that needs no
// password ("NT AUTHORITY\LocalService", "NT AUTHORITY\NetworkService"), LocalSystem when absent.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace punchvane {

struct ServiceOptions {
  enum class Action { Run, InstallService, RemoveService };
  Action action = Action::Run;
  std::string name;     // the service's name
  std::string dir;      // the program directory, absolute
  std::string account;  // empty: LocalSystem
};

// A command line that parseServiceOptions() does not accept; the text says what is wrong.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The service name when none is given.
extern const char kDefaultServiceName[];

// Parses the arguments after the program name (UTF-8). Fills in the defaults and makes DIR
// absolute (a service starts in the system folder). Throws UsageError.
ServiceOptions parseServiceOptions(const std::vector<std::string>& args);

// The usage lines for `program`, ending in a line break.
std::string serviceUsage(const std::string& program);

// %ProgramData%\Punchvane.
std::string defaultProgramDir();

// The event source of service `name`: "Punchvane" for the default name, "Punchvane$NAME" for
// another, so that several services on one machine keep their entries apart.
std::string eventSourceName(const std::string& serviceName);

// The program's arguments as UTF-8, without the program name (CommandLineToArgvW).
std::vector<std::string> commandLineArguments();

}  // namespace punchvane
