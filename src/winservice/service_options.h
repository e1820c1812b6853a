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

// Reads the service options one argument at a time, for a program that has options of its own
// besides them: take() says which arguments are the service's, finish() checks them together.
class ServiceOptionReader {
 public:
  // `withDir`: --dir is read here too (otherwise the program reads it and hands it to finish()).
  explicit ServiceOptionReader(bool withDir) : withDir_(withDir) {}

  // True when `arg` is a service option or the value one waits for; throws UsageError for a
  // second action.
  bool take(const std::string& arg);
  // Whether an action (--service, --install-service, --remove-service) or --name or --account
  // was given.
  bool anyGiven() const { return actionGiven_ || nameGiven_ || !options_.account.empty(); }
  // The options with their defaults filled in and DIR (`dir` when not read here, empty for the
  // default; ignored for --remove-service) made absolute, as a service starts in the system
  // folder. Throws UsageError.
  ServiceOptions finish(const std::string& dir = "");

 private:
  enum class Awaiting { Option, Name, Dir, Account };
  bool withDir_;
  Awaiting awaiting_ = Awaiting::Option;
  std::string awaitingOption_;  // the option whose value comes next
  bool actionGiven_ = false;
  bool nameGiven_ = false;
  ServiceOptions options_;
};

// Parses the arguments after the program name (UTF-8) with a ServiceOptionReader that reads
// --dir too; an argument that is no service option is a UsageError.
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
