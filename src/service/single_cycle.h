// One export cycle without a window, a program mode beside the service and the operator's tools:
// `punchvane --once` and `punchvaned --once` run this, and the service reports its cycles in the
// same words.
#pragma once

#include <string>

#include "export/export_cycle.h"

namespace punchvane {

// The one-line summary of a completed cycle: lines written, rows exported, rows failed and the
// export file, and a served re-export request with its range and the rows it reset.
std::string cycleSummary(const CycleReport& report);

// Starts up as the window does (export/start_up.h) but reads no rows for a grid, runs one
// export cycle and returns 0 when it completed, 1 when it failed, ended early or refused a
// re-export request (the export itself went on then). The summary goes
// to standard output, a failure's text to standard error, and before it the settings' warnings
// ("Warning: <text>", which alone do not change the exit code). Unlike the window, a failed
// start-up writes no fehler.txt: its text goes to standard error as well.
int runOnce(Platform& platform, ConnectionProbes& probes);

}  // namespace punchvane
