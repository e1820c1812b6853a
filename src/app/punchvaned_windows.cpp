// Windows: punchvaned's export service on the Service Control Manager, logging to the event log,
// and the service's installation and removal (punchvaned_service.h).
#include <cstdio>
#include <exception>

#include "platform/windows_text.h"
#include "punchvaned_service.h"
#include "service/export_service.h"
#include "service/service_log.h"
#include "settings/program_dir.h"
#include "winservice/event_log.h"
#include "winservice/service_host.h"
#include "winservice/service_installer.h"
#include "winservice/service_options.h"

namespace punchvane {

namespace {

// Stands in front of the failure lines that run() writes to standard error.
constexpr char kProgram[] = "punchvaned";

constexpr char kMetricsFileNotInstalled[] =
    "--metrics-file goes with the service's run, not with --install-service";

constexpr char kUsage[] =
    "       punchvaned [--service] [--name NAME] [--dir DIR] [--metrics-file PATH]\n"
    "       punchvaned --install-service [--name NAME] [--dir DIR] [--account ACCOUNT]\n"
    "       punchvaned --remove-service [--name NAME]\n";

constexpr char kHelp[] =
    "\n"
    "On Windows:\n"
    "  --service    run as the Windows service NAME, as the Service Control Manager\n"
    "               starts it; (no option) is the same, and from a console the service\n"
    "               runs there until Ctrl+C. Messages go to the event log (Windows\n"
    "               Logs > Application, source Punchvane, or Punchvane$NAME for\n"
    "               another NAME), from a console to standard error too\n"
    "  --install-service\n"
    "               register the service NAME for the program directory DIR (as\n"
    "               administrator): manual start, restarted after a failure; run\n"
    "               again it updates the service\n"
    "  --remove-service\n"
    "               stop and delete the service NAME and its event source\n"
    "  --name NAME  the service's name (default punchvaned): one service per program\n"
    "               directory\n"
    "  --account ACCOUNT\n"
    "               with --install-service: the account the service runs as, one\n"
    "               without a password (default LocalSystem)\n"
    "The program directory defaults to the executable's; the installer's is\n"
    "%ProgramData%\\Punchvane (give it with --dir).\n";

// Maps the service log's levels to the event log's. Info leaves the switch and shares the final
// return with values outside the enumeration, so the function returns a level on every path.
EventLog::Level eventLevel(ServiceLog::Level level) {
  switch (level) {
    case ServiceLog::Level::Error:
      return EventLog::Level::Error;
    case ServiceLog::Level::Warning:
      return EventLog::Level::Warning;
    case ServiceLog::Level::Info:
      break;
  }
  return EventLog::Level::Info;
}

// The program directory as the service's options take it: UTF-8, without the separator that
// setProgramDir() appends.
std::string programDirForService() {
  // Trailing separators go, but a root keeps its own: "C:\Data\" becomes "C:\Data", while "C:\"
  // stays whole because a colon stands before the separator, and a lone "/" stays because the loop
  // needs more than one character.
  std::string dir = programDir();
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\') &&
         dir[dir.size() - 2] != ':') {
    dir.pop_back();
  }
  // The path passes through UTF-16 on its way to UTF-8, since the program's own text need not be
  // UTF-8 already.
  return utf8FromWide(programTextToUtf16(dir));
}

// Gives the host a callback that builds the log and the export service once the host supplies its
// manager. The callback holds references to the arguments and to eventLog, so they must live until
// host.run() returns; eventLog is therefore declared before the host.
int runExportService(const ServiceOptions& options, const std::optional<std::string>& metricsFile,
                     Platform& platform, ConnectionProbes& probes) {
  EventLog eventLog(eventSourceName(options.name));
  ServiceHost host(
      options.name,
      [&](ServiceManager& manager) {
        ServiceLog log([&eventLog](ServiceLog::Level level, std::string_view line) {
          eventLog.write(eventLevel(level), line);
        });
        // The request stays set: a stop during start-up or a cycle ends the service at its next
        // wait, once that work is done.
        ExportService service(log, manager, platform, probes);
        if (metricsFile) service.setMetricsFile(*metricsFile);
        return service.run();
      },
      eventLog);
  return host.run();
}

}  // namespace

// State between the calls: takeOption() feeds the reader, finishOptions() turns it into
// `finished`, and run() reads only `finished`.
struct PlatformService::Options {
  ServiceOptionReader reader;
  std::string given;  // the first of the service's options on the command line
  ServiceOptions finished;
};

PlatformService::PlatformService() : options_(std::make_unique<Options>()) {}

// Defined here, where Options is complete, because unique_ptr cannot delete a type that is only
// declared, as it is in the header.
PlatformService::~PlatformService() = default;

const char* PlatformService::usage() { return kUsage; }

const char* PlatformService::help() { return kHelp; }

std::optional<std::string> PlatformService::takeOption(const std::string& arg) {
  // Only a UsageError becomes a text for the caller; another exception from the reader passes
  // through.
  try {
    if (!options_->reader.take(arg)) return std::nullopt;
  } catch (const UsageError& e) {
    return std::string(e.what());
  }
  // Later arguments do not replace the first: after "--service --name X" this still holds
  // "--service".
  if (options_->given.empty()) options_->given = arg;
  return std::string();
}

std::string PlatformService::finishOptions() {
  try {
    // The directory is read at this point and not in the constructor, so that one set while the
    // command line was read is the one the options receive.
    options_->finished = options_->reader.finish(programDirForService());
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

std::string PlatformService::givenOption() const { return options_->given; }

// Needs finishOptions() to have succeeded first. Exit codes: 0 after an installation or removal, 2
// for a metrics file given with an installation, 1 for an exception, otherwise what the host
// returns.
int PlatformService::run(const std::optional<std::string>& metricsFile, Platform& platform,
                         ConnectionProbes& probes) {
  const ServiceOptions& options = options_->finished;
  try {
    switch (options.action) {
      case ServiceOptions::Action::InstallService:
        // Tested before installService(), so a refused command line registers nothing.
        if (metricsFile) {
          std::fprintf(stderr, "%s: %s\n", kProgram, kMetricsFileNotInstalled);
          return 2;
        }
        std::fputs(installService(options).c_str(), stdout);
        return 0;
      case ServiceOptions::Action::RemoveService:
        std::fputs(removeService(options.name).c_str(), stdout);
        return 0;
      // Leaves the switch but not the try block, so a failure while the service is set up is
      // reported below as well.
      case ServiceOptions::Action::Run:
        break;
    }
    return runExportService(options, metricsFile, platform, probes);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
    return 1;
  }
}

}  // namespace punchvane
