// The two settings files that every export needs in the program directory: Konfig.ini (which
// line format, and where buchungen.txt goes) and Datenbank.ini (which database, as whom). Without
// either an export would run on defaults nobody chose: buchungen.txt in the program directory,
// where no payroll system looks, from a server reached as root without a password. So every
// program that reads or marks rows asks here first, before it connects, and refuses with the
// text; a key missing from a file that exists keeps its default.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "platform/file_system.h"

namespace punchvane {

// The refusal when Konfig.ini or Datenbank.ini (or both) is missing in `dir`, naming the missing
// files, the folder searched and how to name another:
//   Konfig.ini is missing in "/var/lib/punchvane/": no booking is read, exported or marked
//   without it. Write it there, or name the folder that holds it with --dir.
// A file of the same name with ".txt" added, as an editor may save it, is named in brackets after
// the file: `Konfig.ini (there is a "Konfig.ini.txt": save it without ".txt")`.
// std::nullopt when both are there. Asked of `files`.
std::optional<std::string> missingSettingsFiles(const std::string& dir, FileSystem& files);

// Raised by an export cycle that finds a settings file missing; nothing was read, written or
// marked. Its text is missingSettingsFiles()'s.
class SettingsFilesMissing : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace punchvane
