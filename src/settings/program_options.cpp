/*
 * Walks the command line once from left to right, handles the shared options itself and hands
 * every other argument to the program's own callback. A non-empty text from the callback ends the
 * parse as a usage error.
 */
#include "settings/program_options.h"

#include <cstring>

#include "settings/program_dir.h"

namespace punchvane {

ProgramOptions parseProgramOptions(int argc, char** argv,
                                   const std::function<std::string(const std::string&)>& own,
                                   std::string& usageError) {
  constexpr const char* kDirPrefix = "--dir=";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dir" || arg.rfind(kDirPrefix, 0) == 0) {
      std::string dir;
      if (arg == "--dir") {
        if (i + 1 >= argc || !isOptionValue(argv[i + 1])) {
          usageError = "--dir needs a directory";
          return ProgramOptions::UsageError;
        }
        // Steps over the value, so that the loop does not read it as an option.
        dir = argv[++i];
      } else {
        dir = arg.substr(std::strlen(kDirPrefix));
      }
      // Takes effect at once, so a later --dir replaces an earlier one.
      setProgramDir(dir);
    } else if (arg == "--help" || arg == "-h") {
      return ProgramOptions::Help;
    } else if (arg == "--version") {
      return ProgramOptions::Version;
    } else {
      usageError = own(arg);
      if (!usageError.empty()) return ProgramOptions::UsageError;
    }
  }
  return ProgramOptions::Run;
}

}  // namespace punchvane
