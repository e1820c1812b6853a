// The command-line options both programs take besides their own.
#pragma once

#include <functional>
#include <string>

namespace punchvane {

enum class ProgramOptions {
  Run,         // every option taken; run the program
  Help,        // --help or -h met: show the help and stop
  Version,     // --version met: show the version and stop
  UsageError,  // an option that is wrong; `usageError` says why
};

// Goes through the options in order: --dir DIR (or --dir=DIR) sets the program directory, DIR
// being no option (isOptionValue below); --help (-h) and --version end the parsing at once; every
// other option goes to `own`, which returns an empty text when it takes the option and the usage
// error's text otherwise. The first usage error ends the parsing.
ProgramOptions parseProgramOptions(int argc, char** argv,
                                   const std::function<std::string(const std::string&)>& own,
                                   std::string& usageError);

// Whether `arg` can be the value of the option before it: anything but another option ("--...").
// An option whose value is missing or is another option is a usage error ("--dir needs a
// directory"), never the option taken as the value.
inline bool isOptionValue(const std::string& arg) { return arg.rfind("--", 0) != 0; }

// The text `own` returns for an option it does not know.
inline std::string unknownOption(const std::string& option) {
  return "unknown option '" + option + "'";
}

}  // namespace punchvane
