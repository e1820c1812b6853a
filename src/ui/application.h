// The program entry for the window.
#pragma once

#include "db/connection_probes.h"
#include "platform/platform.h"

namespace punchvane {

// Sets the application title, creates the main window (the system reached through `platform` and
// `probes`), shows it and runs the message loop until the window closes. Returns the loop's exit
// code.
int runApplication(int& argc, char** argv, Platform& platform, ConnectionProbes& probes);

}  // namespace punchvane
