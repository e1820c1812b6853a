// Entry of the headless program: the export service, one export cycle (--once), the health check
// for monitoring (--check), and the operator's tools: a re-export request (--reexport) and the
// bookings that do not reach the export (--failed). Links no window library. How the service runs
// and which options its service manager adds is the platform's (punchvaned_service.h).

#include <ctime>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include "export/read_position.h"
#include "punchvaned_service.h"
#include "service/failed_rows.h"
#include "service/health_check.h"
#include "service/reexport_command.h"
#include "service/single_cycle.h"
#include "settings/program_dir.h"
#include "settings/program_options.h"

namespace {

using namespace punchvane;

// Ends without a line break because both users of the text add their own and then print the
// platform's usage after it.
constexpr const char* kUsage =
    "Usage: punchvaned [--once | --check | --failed | --reexport FROM [TO] [--dry-run]]\n"
    "                  [--full-scan] [--dir DIR] [--metrics-file PATH] [--help] [--version]";

void printHelp() {
  std::cout << kUsage << "\n"
            << PlatformService::usage() << "\n"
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
            << "  --full-scan  ask the next export cycle (the service's, or this run's with\n"
            << "               --once) to read the whole table checkinout, as it does every\n"
            << "               Vollabgleich hours of Konfig.ini, and finds rows made pending\n"
            << "               by other tools\n"
            << "  --dir DIR    program directory holding Konfig.ini, Datenbank.ini and\n"
            << "               Restoredaten.ini (default: the executable's directory)\n"
            << "  --metrics-file PATH\n"
            << "               service: write Prometheus metrics to PATH at start and after\n"
            << "               every cycle (for node_exporter's textfile collector)\n"
            << "  --help       show this text\n"
            << "  --version    show the version\n"
            << PlatformService::help();
}

// Writes to standard error, so that standard output carries only results, and returns the exit
// code for main to return. Code 2 marks a command line that was not accepted; a full-scan request
// that could not be made gives 1 instead.
int usageErrorExit(const std::string& message) {
  std::cerr << "punchvaned: " << message << "\n" << kUsage << "\n" << PlatformService::usage();
  return 2;
}

// Service is the default and no option selects it. The checks in main rely on this: a mode other
// than Service means that a mode option was given.
enum class Mode { Service, Once, Check, Failed, Reexport };

// The option as the user typed it, for the messages about options that exclude each other. Service
// has none and yields an empty string. The switch has no default, so a compiler can warn when a
// new mode is missing here.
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

// The numeric value of the state is the exit code monitoring reads, so its enumerators must keep
// the numbers the help text gives: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN.
int runCheck(Platform& platform, ConnectionProbes& probes) {
  const HealthReport report = checkHealth(std::time(nullptr), platform, probes);
  std::cout << report.line << "\n";
  return static_cast<int>(report.state);
}

}  // namespace

// Works in three steps: the options are only collected into locals, then their combinations are
// checked, and only then is something done. Combinations are checked after parsing so that the
// order of options does not matter: --dry-run may stand before --reexport.
int main(int argc, char** argv) {
  Platform& platform = systemPlatform();
  ConnectionProbes& probes = systemConnectionProbes();
  // Sets the default program directory before the options are parsed, so that a --dir among them
  // can still replace it.
  useExecutableDir(platform);
  PlatformService platformService;
  Mode mode = Mode::Service;
  std::optional<std::string> metricsFile;
  std::string reexportFrom;
  // Stays empty when TO is left out, which the re-export command has to tell from a given value.
  std::optional<std::string> reexportTo;
  bool dryRun = false;
  bool fullScan = false;
  // What the next option is taken as: an option, or the value an option before it waits for.
  enum class Awaiting { Option, ReexportFrom, ReexportTo, MetricsFile } awaiting = Awaiting::Option;
  std::string usageError;
  // The callback answers with an empty string when it accepts an argument and with the error text
  // when it does not. It keeps its state in `awaiting` between calls, as an option and its value
  // arrive in separate calls.
  const ProgramOptions options = parseProgramOptions(
      argc, argv,
      [&](const std::string& arg) {
        switch (awaiting) {
          case Awaiting::ReexportFrom:
            if (!isOptionValue(arg)) return std::string("--reexport needs FROM");
            reexportFrom = arg;
            awaiting = Awaiting::ReexportTo;
            return std::string();
          case Awaiting::ReexportTo:
            // Reset before the test because TO is optional. In "--reexport 2013-01-07 --dry-run"
            // the argument after the date is no value, so it leaves the switch and is handled
            // below as an ordinary option.
            awaiting = Awaiting::Option;
            if (isOptionValue(arg)) {
              reexportTo = arg;
              return std::string();
            }
            break;
          case Awaiting::MetricsFile:
            awaiting = Awaiting::Option;
            if (arg.empty() || !isOptionValue(arg)) {
              return std::string("--metrics-file needs a path");
            }
            metricsFile = arg;
            return std::string();
          case Awaiting::Option:
            break;
        }
        // The platform is asked before the program's own options. An empty optional means the
        // option is not the platform's; a string is its verdict, passed on unchanged.
        if (const std::optional<std::string> taken = platformService.takeOption(arg)) {
          return *taken;
        }
        std::optional<Mode> wanted;
        if (arg == "--once") wanted = Mode::Once;
        if (arg == "--check") wanted = Mode::Check;
        if (arg == "--failed") wanted = Mode::Failed;
        if (arg == "--reexport") wanted = Mode::Reexport;
        if (wanted) {
          // Repeating the same mode is accepted; two different ones are not: "--once --check"
          // gives "--once and --check exclude each other".
          if (mode != Mode::Service && mode != *wanted) {
            return std::string(optionOf(mode)) + " and " + optionOf(*wanted) +
                   " exclude each other";
          }
          mode = *wanted;
          if (mode == Mode::Reexport) awaiting = Awaiting::ReexportFrom;
        } else if (arg == "--dry-run") {
          dryRun = true;
        } else if (arg == "--full-scan") {
          fullScan = true;
        } else if (arg == "--metrics-file") {
          awaiting = Awaiting::MetricsFile;
        } else if (arg.rfind("--metrics-file=", 0) == 0) {
          // Keeps what follows the equals sign: "--metrics-file=/tmp/m" gives "/tmp/m". The value
          // is already here, so `awaiting` stays at Option.
          metricsFile = arg.substr(std::string("--metrics-file=").size());
          if (metricsFile->empty()) return std::string("--metrics-file needs a path");
        } else {
          return unknownOption(arg);
        }
        return std::string();
      },
      usageError);
  // A command line can end while a value is still due, and the callback is not called again to
  // notice it. ReexportTo is no error here, since TO may be missing. Help and version skip these
  // checks.
  if (options == ProgramOptions::Run) {
    if (awaiting == Awaiting::ReexportFrom) return usageErrorExit("--reexport needs FROM");
    if (awaiting == Awaiting::MetricsFile) return usageErrorExit("--metrics-file needs a path");
    usageError = platformService.finishOptions();
    if (!usageError.empty()) return usageErrorExit(usageError);
  }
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
  if (dryRun && mode != Mode::Reexport) return usageErrorExit("--dry-run belongs to --reexport");
  if (fullScan && mode != Mode::Service && mode != Mode::Once) {
    return usageErrorExit(std::string("--full-scan and ") + optionOf(mode) + " exclude each other");
  }
  if (fullScan) {
    // Checked before the request is made, so that a refused command line leaves no request behind.
    if (metricsFile || !platformService.givenOption().empty()) {
      return usageErrorExit("--full-scan goes alone or with --once");
    }
    try {
      requestFullScan(platform);
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
      return 1;
    }
    // Without --once the request is all there is to do: no service starts here, and the exit code
    // is 0. With --once control goes on to the cycle below, which comes after the request and so
    // can honour it.
    if (mode == Mode::Service) {
      std::cout << "the next export cycle reads the whole table: \"" << fullScanRequestPath()
                << "\"\n";
      return 0;
    }
  }
  if (metricsFile && mode != Mode::Service) {
    return usageErrorExit(
        "--metrics-file belongs to the service (no --once, --check, --failed or --reexport)");
  }
  // Platform options apply to the service only, so one given together with a mode option is
  // refused by name.
  if (mode != Mode::Service && !platformService.givenOption().empty()) {
    return usageErrorExit(platformService.givenOption() + " and " + optionOf(mode) +
                          " exclude each other");
  }
  switch (mode) {
    case Mode::Once:
      return runOnce(platform, probes);
    case Mode::Check:
      return runCheck(platform, probes);
    case Mode::Failed:
      return runFailedListing(platform, probes);
    case Mode::Reexport:
      return runReexportCommand(reexportFrom, reexportTo, dryRun, platform, probes);
    case Mode::Service:
      break;
  }
  return platformService.run(metricsFile, platform, probes);
}
