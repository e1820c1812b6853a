// Windows only. Registers a program as a Windows service and removes it again.
//
// installService() creates the service (own process, demand start, LocalSystem unless an
// account is given) with the binary path
//   "<exe>" --service --name NAME --dir "DIR"
// a display name and description, and failure actions that restart it (after 10 s, 1 min, then
// 5 min; the count resets after a day) also when it stops with an error rather than crashes. It
// registers the event source of the service with the exe as message file. A service of that
// name that exists already keeps its start type and state and gets the new binary path and
// settings: installing over an older version is the same command.
// It refuses, installing and changing nothing, a program directory that does not exist (or is a
// file) and one that another installed Punchvane service (one whose binary path has --service,
// --name and --dir) serves already, folders compared as Windows names them (letter case, / and
// \, trailing separators and . or .. do not count):
//   cannot install service NAME: the program directory does not exist: "DIR"
//   cannot install service NAME: the program directory is a file, not a folder: "DIR"
//   cannot install service NAME: service OTHER serves the program directory already: "DIR"; one
//   service per program directory
//
// removeService() stops the service if it runs (waiting up to a minute), deletes it and removes
// its event source.
//
// Both need administrator rights. The refusals above throw std::runtime_error; other failures
// throw Win32Error, whose text names the Win32 error and says what to do when there is something
// to do (run as administrator, close the Services console). Each returns what it did, one line per
// step, for the console.
#pragma once

#include <string>

#include "winservice/service_options.h"

namespace punchvane {

std::string installService(const ServiceOptions& options);
std::string removeService(const std::string& serviceName);

}  // namespace punchvane
