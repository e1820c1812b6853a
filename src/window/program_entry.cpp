/*
 * Turns a command line into one of four ends: help, version, a usage error, or a run. Parsing
 * yields the choice and only notes --once; the switch then deals with the printing cases, and what
 * is left goes to runOnce() or to the toolkit's runWindow callback, whose result becomes the exit
 * code.
 */
#include "window/program_entry.h"

#include <iostream>
#include <string>

#include "service/single_cycle.h"
#include "settings/program_dir.h"
#include "settings/program_options.h"

namespace punchvane {

namespace {

constexpr const char* kUsage = "Usage: punchvane [--once] [--dir DIR] [--help] [--version]";

void printHelp() {
  std::cout << kUsage << "\n\n"
            << "Exports pending bookings of the attendance database icdat to buchungen.txt.\n\n"
            << "  (no option)  open the window; export cycles run on its timer\n"
            << "  --once       run exactly one export cycle without a window and exit:\n"
            << "               0 when it completed, 1 when it failed or ended early\n"
            << "  --dir DIR    program directory holding Konfig.ini, Datenbank.ini and\n"
            << "               Restoredaten.ini (default: the executable's directory)\n"
            << "  --help       show this text\n"
            << "  --version    show the version\n";
}

}  // namespace

int runProgram(int argc, char** argv, Platform& platform, ConnectionProbes& probes,
               const std::function<int()>& runWindow) {
  // Must come before parsing: --dir, taken there, replaces this default, and the other order would
  // undo it.
  useExecutableDir(platform);
  bool once = false;
  std::string usageError;
  const ProgramOptions options = parseProgramOptions(
      argc, argv,
      [&](const std::string& arg) {
        // The returned text is the argument's error; an empty one accepts it.
        if (arg != "--once") return unknownOption(arg);
        once = true;
        return std::string();
      },
      usageError);
  // Help, version and usage errors return before once is looked at, so none of them runs a cycle
  // even when --once was given too.
  switch (options) {
    case ProgramOptions::Help:
      printHelp();
      return 0;
    case ProgramOptions::Version:
      std::cout << "punchvane " << PUNCHVANE_VERSION << "\n";
      return 0;
    case ProgramOptions::UsageError:
      std::cerr << "punchvane: " << usageError << "\n" << kUsage << "\n";
      return 2;
    case ProgramOptions::Run:
      break;
  }
  if (once) return runOnce(platform, probes);
  return runWindow();
}

}  // namespace punchvane
