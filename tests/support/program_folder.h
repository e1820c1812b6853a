// A program directory as the tests hand it to the program: Konfig.ini naming an export type and
// its export directory, and Datenbank.ini reaching a server on 127.0.0.1. Both files are written
// with CR LF line ends, as the parameter dialog writes them; a test names only what it sets beyond
// that, and the bytes stay those each option says. Tests that write odd settings files on purpose
// write them by hand.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "settings/program_dir.h"

namespace punchvane::test {

// Konfig.ini:
//   [Exporttyp]\r\nTyp=<type>\r\n
//   \r\n                                      (unless blankLineBeforeExportSection is false)
//   [<exportSection>]\r\nExportpfad=<exportDir>\r\n
//   \r\n[ExportIntervall]\r\nIntervall=<interval>\r\n   (when interval is set)
//   \r\n<extra>                               (when extra is set; written as it stands)
struct KonfigIni {
  std::string type = "Kestrolan";
  // The section that holds Exportpfad; empty: the one named like the type.
  std::string exportSection;
  // Exportpfad; empty: the ProgramFolder's export directory.
  std::string exportDir;
  bool blankLineBeforeExportSection = true;
  std::optional<std::string> interval;
  std::string extra;
};

// Datenbank.ini:
//   [Datenbank]\r\nHostName=<hostName>\r\nPort=<port>\r\n
//   then, each when set and in this order, UserName=, Password=, DatabaseName=, and the further
//   keys, one line each ending in \r\n.
struct DatenbankIni {
  int port = 0;
  std::string hostName = "127.0.0.1";
  std::optional<std::string> userName;
  std::optional<std::string> password;
  std::optional<std::string> databaseName;
  std::vector<std::pair<std::string, std::string>> furtherKeys;
};

// The bytes of the files, for a test that writes them elsewhere or wraps them (a byte order mark,
// UTF-16). `exportDir` stands in for an empty KonfigIni::exportDir.
std::string konfigIniBytes(const KonfigIni& konfig, const std::string& exportDir);
std::string datenbankIniBytes(const DatenbankIni& datenbank);

// The paths of a program directory and its export directory; owns neither (a test keeps them in
// a TempDir of its own).
class ProgramFolder {
 public:
  ProgramFolder(std::string dir, std::string exportDir)
      : dir_(std::move(dir)), exportDir_(std::move(exportDir)) {}

  const std::string& dir() const { return dir_; }
  const std::string& exportDir() const { return exportDir_; }
  // A path in the program directory.
  std::string file(const std::string& name) const { return pathInDir(dir_, name); }
  std::string konfigPath() const { return file("Konfig.ini"); }
  std::string datenbankPath() const { return file("Datenbank.ini"); }

  // Makes both directories where they are missing.
  void createDirectories() const;
  // Writes Konfig.ini whole through a file renamed over it, so that a program running on the
  // directory never reads half of it.
  void writeKonfig(const KonfigIni& konfig = {}) const;
  void writeDatenbank(const DatenbankIni& datenbank) const;

 private:
  std::string dir_;
  std::string exportDir_;
};

}  // namespace punchvane::test
