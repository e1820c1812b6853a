// Entry of the headless program: the export service, one export cycle (--once) or the health
// check for monitoring (--check). Links no window library.

#include <ctime>
#include <iostream>
#include <string>

#include "export/single_cycle.h"
#include "service/export_service.h"
#include "service/health_check.h"
#include "service/service_log.h"
#include "service/stop_signals.h"
#include "service/systemd_notifier.h"
#include "settings/program_options.h"

namespace {

using namespace punchvane;

constexpr const char* kUsage =
    "Usage: punchvaned [--once | --check] [--dir DIR] [--help] [--version]";

void printHelp() {
  std::cout << kUsage << "\n\n"
            << "Exports pending bookings of the attendance database icdat to buchungen.txt,\n"
            << "without a window.\n\n"
            << "  (no option)  run as a service: an export cycle every Intervall of Konfig.ini\n"
            << "               until SIGTERM or SIGINT; messages go to standard error (the\n"
            << "               journal under systemd), exit 0 after a stop\n"
            << "  --once       run exactly one export cycle and exit:\n"
            << "               0 when it completed, 1 when it failed or ended early\n"
            << "  --check      health check for monitoring: one line with performance data,\n"
            << "               exit 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN\n"
            << "  --dir DIR    program directory holding Konfig.ini, Datenbank.ini and\n"
            << "               Restoredaten.ini (default: the executable's directory)\n"
            << "  --help       show this text\n"
            << "  --version    show the version\n";
}

int usageErrorExit(const std::string& message) {
  std::cerr << "punchvaned: " << message << "\n" << kUsage << "\n";
  return 2;
}

enum class Mode { Service, Once, Check };

int runService() {
  // Blocked before anything else happens, so that a stop request during start-up waits for it.
  StopSignals stopSignals;
  ServiceLog log = ServiceLog::standardError();
  SystemdNotifier notifier;
  ExportService service(log, notifier, stopSignals);
  return service.run();
}

int runCheck() {
  const HealthReport report = checkHealth(std::time(nullptr));
  std::cout << report.line << "\n";
  return static_cast<int>(report.state);
}

}  // namespace

int main(int argc, char** argv) {
  Mode mode = Mode::Service;
  std::string usageError;
  const ProgramOptions options = parseProgramOptions(
      argc, argv,
      [&](const std::string& arg) {
        if (arg != "--once" && arg != "--check") return unknownOption(arg);
        const Mode wanted = arg == "--once" ? Mode::Once : Mode::Check;
        if (mode != Mode::Service && mode != wanted) {
          return std::string("--once and --check exclude each other");
        }
        mode = wanted;
        return std::string();
      },
      usageError);
  switch (options) {
    case ProgramOptions::Help:
      printHelp();
      return 0;
    case ProgramOptions::Version:
      std::cout << "punchvaned " << PUNCHVANE_VERSION << "\n";
      return 0;
    case ProgramOptions::UsageError:
      return usageErrorExit(usageError);
    case ProgramOptions::Run:
      break;
  }
  switch (mode) {
    case Mode::Once:
      return runOnce();
    case Mode::Check:
      return runCheck();
    case Mode::Service:
      break;
  }
  return runService();
}
