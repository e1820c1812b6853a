// Windows only.
#include "winservice/service_command.h"

#include <cstdio>
#include <exception>

#include "winservice/service_host.h"
#include "winservice/service_installer.h"

namespace punchvane {

// Turns the command line into one of three actions and the outcome into an exit code. Parsing has
// a try block of its own, so that a usage error gives 2 and the usage text, while a failure of the
// action itself gives 1.
int runServiceCommand(const std::string& program, const ServiceProgramBody& body) {
  ServiceOptions options;
  try {
    options = parseServiceOptions(commandLineArguments());
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s\n%s", program.c_str(), e.what(), serviceUsage(program).c_str());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), e.what());
    return 1;
  }
  try {
    switch (options.action) {
      case ServiceOptions::Action::InstallService:
        std::fputs(installService(options).c_str(), stdout);
        return 0;
      case ServiceOptions::Action::RemoveService:
        std::fputs(removeService(options.name).c_str(), stdout);
        return 0;
      case ServiceOptions::Action::Run:
        break;
    }
    // Only a run gets here, as the other actions have returned. The log is declared before the
    // host, which keeps a reference to it, and so is destroyed after it.
    EventLog log(eventSourceName(options.name));
    ServiceHost host(
        options.name, [&](StopRequest& stop) { return body(options, log, stop); }, log);
    return host.run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), e.what());
    return 1;
  }
}

}  // namespace punchvane
