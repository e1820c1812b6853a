// Program entry. Without arguments the window runs; --once runs one export cycle headless.

#include <cstring>
#include <iostream>
#include <string>

#include "export/single_cycle.h"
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
