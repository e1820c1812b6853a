// Program entry. Without arguments the window runs; --once runs one export cycle headless.

#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "db/attendance_database.h"
#include "db/connection_settings.h"
#include "export/export_cycle.h"
#include "settings/program_dir.h"
#include "ui/application.h"

namespace {

using namespace punchvane;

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

// One export cycle without a window, prepared as a successful start-up prepares it.
int runOnce() {
  AttendanceDatabase database(readConnectionSettings(programDir()));
  try {
    database.connection.connect();
    database.useStartupStatement();
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }

  ManualTimer timer;
  NoMessagePump pump;
  SystemClock clock;
  ExportCycle cycle(database, timer, pump, clock);
  CycleReport report;
  try {
    report = cycle.run();
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  if (report.outcome != CycleReport::Outcome::Completed) {
    std::cerr << earlyEndText(report) << "\n";
    return 1;
  }
  std::cout << "lines written: " << report.newLines << ", rows exported: " << report.rowsExported
            << ", rows failed: " << report.rowsFailed << ", export file: " << report.exportFile
            << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool once = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--once") {
      once = true;
    } else if (arg == "--dir" || arg.rfind("--dir=", 0) == 0) {
      std::string dir;
      if (arg == "--dir") {
        if (i + 1 >= argc) {
          std::cerr << "punchvane: --dir needs a directory\n" << kUsage << "\n";
          return 2;
        }
        dir = argv[++i];
      } else {
        dir = arg.substr(std::strlen("--dir="));
      }
      setProgramDir(dir);
    } else if (arg == "--help" || arg == "-h") {
      printHelp();
      return 0;
    } else if (arg == "--version") {
      std::cout << "punchvane " << PUNCHVANE_VERSION << "\n";
      return 0;
    } else {
      std::cerr << "punchvane: unknown option '" << arg << "'\n" << kUsage << "\n";
      return 2;
    }
  }
  if (once) return runOnce();
  return runApplication(argc, argv);
}
