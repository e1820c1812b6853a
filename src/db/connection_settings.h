// Where the attendance database is: the deployment settings of the connection.
#pragma once

#include <string>

namespace punchvane {

inline constexpr const char* kDatabaseSettingsFileName = "Datenbank.ini";

struct ConnectionSettings {
  std::string hostName = "127.0.0.1";
  std::string port = "3306";  // text as configured; checked when connecting
  std::string userName = "root";
  std::string password;  // never shown, logged or written
  std::string databaseName = "icdat";
};

// Reads Datenbank.ini in `dir` (section "Datenbank", keys "HostName", "Port", "UserName",
// "Password", "DatabaseName"); a missing key keeps its default. When the file holds a non-empty
// password and group or others may read it, writes a warning to standard error.
ConnectionSettings readConnectionSettings(const std::string& dir);

}  // namespace punchvane
