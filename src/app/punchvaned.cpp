// Entry of the headless program: the export service, one export cycle (--once), the health check
// for monitoring (--check), and the operator's tools: a re-export request (--reexport) and the
// bookings that do not reach the export (--failed). Links no window library.

#include <cstring>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>

#include "service/export_service.h"
#include "service/failed_rows.h"
#include "service/health_check.h"
#include "service/reexport_command.h"
#include "service/service_log.h"
#include "service/single_cycle.h"
#include "service/stop_signals.h"
#include "service/systemd_notifier.h"
#include "settings/program_dir.h"

namespace {

using namespace punchvane;

constexpr const char* kUsage =
    "Usage: punchvaned [--once | --check | --failed | --reexport FROM [TO] [--dry-run]]\n"
    "                  [--dir DIR] [--metrics-file PATH] [--help] [--version]";

void printHelp() {
  std::cout << kUsage << "\n\n"
            << "Exports pending bookings of the attendance database icdat to buchungen.txt,\n"
            << "without a window.\n\n"
            << "  (no option)  run as a service: an export cycle every Intervall of Konfig.ini\n"
            << "               until SIGTERM or SIGINT; messages go to standard error (the\n"
            << "               journal under systemd), exit 0 after a stop\n"
            << "  --once       run exactly one export cycle and exit:\n"
            << "               0 when it completed, 1 when it failed, ended early or found\n"
            << "               another export at work\n"
            << "  --check      health check for monitoring: one line with performance data,\n"
            << "               exit 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN\n"
            << "  --failed     list the rows marked failed (998) with the reason their\n"
            << "               conversion gives now, and the pending bookings whose userid\n"
            << "               has no employee; only reads\n"
            << "  --reexport FROM [TO]\n"
            << "               ask the next export cycle to export the bookings from FROM to\n"
            << "               TO again (Restoredaten.ini). FROM and TO: YYYY-MM-DD (the\n"
            << "               whole day) or \"YYYY-MM-DD HH:MM:SS\"; TO defaults to the end\n"
            << "               of FROM's day; both included. Prints the exported bookings of\n"
            << "               the range per day; exit 2 for a malformed or reversed range,\n"
            << "               1 when a request already waits\n"
            << "  --dry-run    with --reexport: count only, write nothing\n"
            << "  --dir DIR    program directory holding Konfig.ini, Datenbank.ini and\n"
            << "               Restoredaten.ini (default: the executable's directory)\n"
            << "  --metrics-file PATH\n"
            << "               service: write Prometheus metrics to PATH at start and after\n"
            << "               every cycle (for node_exporter's textfile collector)\n"
            << "  --help       show this text\n"
            << "  --version    show the version\n";
}

int usageError(const std::string& message) {
  std::cerr << "punchvaned: " << message << "\n" << kUsage << "\n";
  return 2;
}

enum class Mode { Service, Once, Check, Failed, Reexport };

const char* optionOf(Mode mode) {
  switch (mode) {
    case Mode::Once:
      return "--once";
    case Mode::Check:
      return "--check";
    case Mode::Failed:
      return "--failed";
    case Mode::Reexport:
      return "--reexport";
    case Mode::Service:
      break;
  }
  return "";
}

int runService(const std::optional<std::string>& metricsFile) {
  // Blocked before anything else happens, so that a stop request during start-up waits for it.
  StopSignals stopSignals;
  ServiceLog log = ServiceLog::standardError();
  SystemdNotifier notifier;
  ExportService service(log, notifier, stopSignals);
  if (metricsFile) service.setMetricsFile(*metricsFile);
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
  std::optional<std::string> metricsFile;
  std::string reexportFrom;
  std::optional<std::string> reexportTo;
  bool dryRun = false;
  // The value of an option given as "--name VALUE" or "--name=VALUE"; false when it is missing.
  const auto valueOf = [&](const std::string& arg, const std::string& name, int& i,
                           std::string& value) {
    if (arg == name) {
      if (i + 1 >= argc) return false;
      value = argv[++i];
    } else {
      value = arg.substr(name.size() + 1);
    }
    return true;
  };
  const auto isOption = [](const std::string& arg, const std::string& name) {
    return arg == name || arg.rfind(name + "=", 0) == 0;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::optional<Mode> wanted;
    if (arg == "--once") wanted = Mode::Once;
    if (arg == "--check") wanted = Mode::Check;
    if (arg == "--failed") wanted = Mode::Failed;
    if (arg == "--reexport") wanted = Mode::Reexport;
    if (wanted) {
      if (mode != Mode::Service && mode != *wanted) {
        return usageError(std::string(optionOf(mode)) + " and " + optionOf(*wanted) +
                          " exclude each other");
      }
      mode = *wanted;
      if (mode == Mode::Reexport) {
        if (i + 1 >= argc || std::string(argv[i + 1]).rfind("--", 0) == 0) {
          return usageError("--reexport needs FROM");
        }
        reexportFrom = argv[++i];
        if (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) reexportTo = argv[++i];
      }
    } else if (arg == "--dry-run") {
      dryRun = true;
    } else if (isOption(arg, "--dir")) {
      std::string dir;
      if (!valueOf(arg, "--dir", i, dir)) return usageError("--dir needs a directory");
      setProgramDir(dir);
    } else if (isOption(arg, "--metrics-file")) {
      std::string path;
      if (!valueOf(arg, "--metrics-file", i, path) || path.empty()) {
        return usageError("--metrics-file needs a path");
      }
      metricsFile = path;
    } else if (arg == "--help" || arg == "-h") {
      printHelp();
      return 0;
    } else if (arg == "--version") {
      std::cout << "punchvaned " << PUNCHVANE_VERSION << "\n";
      return 0;
    } else {
      return usageError("unknown option '" + arg + "'");
    }
  }
  if (dryRun && mode != Mode::Reexport) return usageError("--dry-run belongs to --reexport");
  if (metricsFile && mode != Mode::Service) {
    return usageError(
        "--metrics-file belongs to the service (no --once, --check, --failed or "
        "--reexport)");
  }
  switch (mode) {
    case Mode::Once:
      return runOnce();
    case Mode::Check:
      return runCheck();
    case Mode::Failed:
      return runFailedListing();
    case Mode::Reexport:
      return runReexportCommand(reexportFrom, reexportTo, dryRun);
    case Mode::Service:
      break;
  }
  return runService(metricsFile);
}
