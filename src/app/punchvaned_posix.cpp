// Linux: punchvaned's export service under systemd (punchvaned_service.h).
#include "platform/stop_signals.h"
#include "punchvaned_service.h"
#include "service/export_service.h"
#include "service/service_log.h"
#include "service/systemd_notifier.h"

namespace punchvane {

struct PlatformService::Options {};

PlatformService::PlatformService() = default;

PlatformService::~PlatformService() = default;

const char* PlatformService::usage() { return ""; }

const char* PlatformService::help() { return ""; }

std::optional<std::string> PlatformService::takeOption(const std::string&) { return std::nullopt; }

std::string PlatformService::finishOptions() { return {}; }

std::string PlatformService::givenOption() const { return {}; }

int PlatformService::run(const std::optional<std::string>& metricsFile) {
  // Blocked before anything else happens, so that a stop request during start-up waits for it.
  StopSignals stopSignals;
  ServiceLog log = ServiceLog::standardError();
  SystemdNotifier notifier;
  ExportService service(log, notifier, stopSignals);
  if (metricsFile) service.setMetricsFile(*metricsFile);
  return service.run();
}

}  // namespace punchvane
