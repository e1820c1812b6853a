/*
 * Builds the text of the two settings files and writes it into a program directory. The byte
 * builders touch no file, so a test can also use them alone. ProgramFolder supplies the paths and
 * its own export directory as the default; its directories must exist before a write.
 */
#include "support/program_folder.h"

#include <filesystem>

#include "support/temp_dir.h"

namespace punchvane::test {

std::string konfigIniBytes(const KonfigIni& konfig, const std::string& exportDir) {
  const std::string& section = konfig.exportSection.empty() ? konfig.type : konfig.exportSection;
  std::string bytes = "[Exporttyp]\r\nTyp=" + konfig.type + "\r\n";
  if (konfig.blankLineBeforeExportSection) bytes += "\r\n";
  bytes += "[" + section +
           "]\r\nExportpfad=" + (konfig.exportDir.empty() ? exportDir : konfig.exportDir) + "\r\n";
  if (konfig.interval) bytes += "\r\n[ExportIntervall]\r\nIntervall=" + *konfig.interval + "\r\n";
  if (!konfig.extra.empty()) bytes += "\r\n" + konfig.extra;
  return bytes;
}

std::string datenbankIniBytes(const DatenbankIni& datenbank) {
  std::string bytes = "[Datenbank]\r\nHostName=" + datenbank.hostName +
                      "\r\nPort=" + std::to_string(datenbank.port) + "\r\n";
  // An unset value leaves the whole line out, while an empty one still writes the key, as in
  // "Password=".
  const auto key = [&](const char* name, const std::optional<std::string>& value) {
    if (value) bytes += std::string(name) + "=" + *value + "\r\n";
  };
  key("UserName", datenbank.userName);
  key("Password", datenbank.password);
  key("DatabaseName", datenbank.databaseName);
  for (const auto& [name, value] : datenbank.furtherKeys) bytes += name + "=" + value + "\r\n";
  return bytes;
}

void ProgramFolder::createDirectories() const {
  // Directories that already exist are no error, so repeated calls do no harm.
  std::filesystem::create_directories(dir_);
  std::filesystem::create_directories(exportDir_);
}

void ProgramFolder::writeKonfig(const KonfigIni& konfig) const {
  // The new file lies in the same directory because rename cannot cross file systems.
  const std::string next = file("Konfig.new");
  writeFileBytes(next, konfigIniBytes(konfig, exportDir_));
  std::filesystem::rename(next, konfigPath());
}

void ProgramFolder::writeDatenbank(const DatenbankIni& datenbank) const {
  writeFileBytes(datenbankPath(), datenbankIniBytes(datenbank));
}

}  // namespace punchvane::test
