// The program's command line, the same for every window toolkit's main: without arguments the
// window runs; --once runs one export cycle without it; --help, --version and a bad option print
// and return.
#pragma once

#include <functional>

#include "db/connection_probes.h"
#include "platform/platform.h"

namespace punchvane {

// Sets the program directory to the executable's (useExecutableDir), parses the arguments
// (settings/program_options.h, which also takes --dir) and does what they ask, the system reached
// through `platform` and `probes`. `runWindow` starts the toolkit and runs the window; its result
// is the exit code. Returns the exit code: 0 for --help and --version, 2 for a usage error (its
// text and the usage line on standard error), runOnce()'s for --once.
int runProgram(int argc, char** argv, Platform& platform, ConnectionProbes& probes,
               const std::function<int()>& runWindow);

}  // namespace punchvane
