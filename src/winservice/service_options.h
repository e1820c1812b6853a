// Windows only. The options of a program that runs as a Windows service, among its own:
//   (none) or --service [--name NAME]   run as the service NAME when the Service Control Manager
//                                       started the program, in the console otherwise
//   --install-service [--name NAME] [--account ACCOUNT]
//   --remove-service [--name NAME]
// The program reads its directory (--dir) itself. NAME defaults to "punchvaned"; ACCOUNT is one
// that needs no password ("NT AUTHORITY\LocalService", "NT AUTHORITY\NetworkService"),
// LocalSystem when absent.
#pragma once

#include <stdexcept>
#include <string>

namespace punchvane {

struct ServiceOptions {
  enum class Action { Run, InstallService, RemoveService };
  Action action = Action::Run;
  std::string name;     // the service's name
  std::string dir;      // the program directory, absolute
  std::string account;  // empty: LocalSystem
};

// A command line that ServiceOptionReader does not accept; the text says what is wrong.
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
  // True when `arg` is a service option or the value one waits for; throws UsageError for a
  // second action.
  bool take(const std::string& arg);
  // Whether an action (--service, --install-service, --remove-service) or --name or --account
  // was given.
  bool anyGiven() const { return actionGiven_ || nameGiven_ || !options_.account.empty(); }
  // The options with their defaults filled in and the program directory `dir` (empty for the
  // default; not kept for --remove-service) made absolute, as a service starts in the system
  // folder. Throws UsageError.
  ServiceOptions finish(const std::string& dir);

 private:
  enum class Awaiting { Option, Name, Account };
  Awaiting awaiting_ = Awaiting::Option;
  std::string awaitingOption_;  // the option whose value comes next
  bool actionGiven_ = false;
  bool nameGiven_ = false;
  ServiceOptions options_;
};

// %ProgramData%\Punchvane.
std::string defaultProgramDir();

// The event source of service `name`: "Punchvane" for the default name, "Punchvane$NAME" for
// another, so that several services on one machine keep their entries apart.
std::string eventSourceName(const std::string& serviceName);

}  // namespace punchvane
