// Linux: punchvaned's export service under systemd (punchvaned_service.h).
#include "punchvaned_service.h"
#include "service/export_service.h"
#include "service/service_log.h"
#include "service/systemd_service_manager.h"

namespace punchvane {

struct PlatformService::Options {};

PlatformService::PlatformService() = default;

PlatformService::~PlatformService() = default;

const char* PlatformService::usage() { return ""; }

const char* PlatformService::help() { return ""; }

std::optional<std::string> PlatformService::takeOption(const std::string&) { return std::nullopt; }

std::string PlatformService::finishOptions() { return {}; }

std::string PlatformService::givenOption() const { return {}; }

int PlatformService::run(const std::optional<std::string>& metricsFile, Platform& platform,
                         ConnectionProbes& probes) {
  // Blocked before anything else happens, so that a stop request during start-up waits for it.
  SystemdServiceManager manager;
  ServiceLog log = ServiceLog::standardError(platform);
  ExportService service(log, manager, platform, probes);
  if (metricsFile) service.setMetricsFile(*metricsFile);
  return service.run();
}

}  // namespace punchvane
