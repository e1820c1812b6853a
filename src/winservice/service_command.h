// Windows only. The main function of a program that runs as a Windows service: reads the command
// line (service_options.h), installs or removes the service, or runs `body` under the service
// host (service_host.h) with the event log of the service's source. Returns the process's exit
// code: the body's, 0 after an install or removal, 1 on a failure, 2 on a usage error (the
// failure or the usage on standard error, prefixed with `program`).
#pragma once

#include <functional>
#include <string>

#include "winservice/event_log.h"
#include "winservice/service_options.h"
#include "winservice/stop_request.h"

namespace punchvane {

using ServiceProgramBody =
    std::function<int(const ServiceOptions& options, EventLog& log, StopRequest& stop)>;

int runServiceCommand(const std::string& program, const ServiceProgramBody& body);

}  // namespace punchvane
