#include "db/connection_settings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string_view>

#include "platform/platform.h"
#include "settings/program_dir.h"
#include "settings/settings_file.h"
#include "util/ascii_case.h"
#include "util/line_file.h"

namespace punchvane {

namespace {

constexpr const char* kSection = "Datenbank";

std::string_view withoutBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// A path from Datenbank.ini: absolute as it stands, relative to `base` otherwise.
std::string resolvedPath(const std::string& base, const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  return (std::filesystem::path(base) / path).string();
}

// Like ssh and the MySQL client with their option files: a password that other users can read
// is no secret, so say so (without showing it).
void warnWhenOthersMayRead(const std::string& fileName, const char* what,
                           const SettingsWarnings& warn, ConnectionProbes& probes) {
  if (probes.othersMayRead(fileName).value_or(false)) {
    warn("\"" + fileName + "\" " + what +
         " and other users may read it; restrict it to its owner (chmod 600).");
  }
}

constexpr const char* kEmptyDatabaseName =
    "DatabaseName in [Datenbank] of Datenbank.ini is empty; set it to the name of the attendance "
    "database.";
// Refuses a DatabaseName that no server can have. (A NUL byte, past which the client library
// would select a database of the name's first part, never gets here: the settings reader refuses
// a file that holds one.)
void refuseImpossibleDatabaseName(const std::string& name) {
  if (name.empty()) throw std::runtime_error(kEmptyDatabaseName);
}

}  // namespace

std::optional<SslMode> parseSslMode(const std::string& text) {
  const std::string mode = asciiLowerCase(std::string(withoutBlanks(text)));
  if (mode == "off") return SslMode::Off;
  if (mode == "required") return SslMode::Required;
  if (mode == "verify") return SslMode::Verify;
  return std::nullopt;
}

bool isLocalHost(const std::string& hostName, ConnectionProbes& probes) {
  if (hostName.empty() || hostName.front() == '/') return true;
  if (asciiLowerCase(hostName) == "localhost") return true;
  return probes.addressKind(hostName) == ConnectionProbes::AddressKind::Loopback;
}

std::optional<std::string> clearTextWarning(const ConnectionSettings& settings,
                                            ConnectionProbes& probes) {
  // An unknown SslMode connects nowhere: the connect fails with its own text.
  if (parseSslMode(settings.sslMode) != SslMode::Off || isLocalHost(settings.hostName, probes)) {
    return std::nullopt;
  }
  return "the database password and the bookings cross the network to \"" + settings.hostName +
         "\" unencrypted (SslMode is off); set SslMode=verify, or required, in [" + kSection +
         "] of " + kDatabaseSettingsFileName + " to encrypt them.";
}

std::optional<std::string> oldPasswordWarning(const ConnectionSettings& settings) {
  if (!settings.allowOldPasswords) return std::nullopt;
  return std::string("AllowOldPasswords=1 in [") + kSection + "] of " + kDatabaseSettingsFileName +
         " lets Punchvane log in with a password in the old format of MySQL before 4.1, whose "
         "hash is weak and easily cracked; give the database account a new password and remove "
         "the setting.";
}

void warnOnStandardError(const std::string& text) { std::cerr << "Warning: " << text << "\n"; }

SystemError readPasswordFile(const std::string& path, std::string& line, ConnectionProbes& probes) {
  const SystemError error = probes.readSecretLine(path, line);
  if (error != kNoError) return error;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (skipByteOrderMark(line).size() != line.size()) line.erase(0, kUtf8ByteOrderMark.size());
  return kNoError;
}

ConnectionSettings readConnectionSettings(const std::string& dir, Platform& platform,
                                          ConnectionProbes& probes, const SettingsWarnings& warn) {
  const std::string fileName = pathInDir(dir, kDatabaseSettingsFileName);
  ConnectionSettings settings;
  const SettingsFile file(fileName, platform);
  settings.hostName = file.readText(kSection, "HostName", settings.hostName);
  settings.port = file.readText(kSection, "Port", settings.port);
  settings.userName = file.readText(kSection, "UserName", settings.userName);
  settings.password = file.readText(kSection, "Password", settings.password);
  settings.databaseName = file.readText(kSection, "DatabaseName", settings.databaseName);
  refuseImpossibleDatabaseName(settings.databaseName);
  settings.sslMode = file.readText(kSection, "SslMode", settings.sslMode);
  settings.sslCa = resolvedPath(dir, file.readText(kSection, "SslCa", ""));
  settings.sslCert = resolvedPath(dir, file.readText(kSection, "SslCert", ""));
  settings.sslKey = resolvedPath(dir, file.readText(kSection, "SslKey", ""));
  settings.allowOldPasswords =
      withoutBlanks(file.readText(kSection, "AllowOldPasswords", "0")) == "1";
  // systemd hands a service its credentials in a directory of its own, named only by this
  // variable; an ini file cannot expand it, so a relative name is looked up there.
  const char* credentials = std::getenv("CREDENTIALS_DIRECTORY");
  settings.passwordFile =
      resolvedPath(credentials != nullptr && *credentials != '\0' ? credentials : dir,
                   file.readText(kSection, "PasswordFile", ""));

  if (!settings.password.empty()) {
    warnWhenOthersMayRead(fileName, "holds the database password", warn, probes);
  }
  if (!settings.passwordFile.empty()) {
    warnWhenOthersMayRead(settings.passwordFile, "holds the database password", warn, probes);
  }
  if (const std::optional<std::string> warning = clearTextWarning(settings, probes)) warn(*warning);
  if (const std::optional<std::string> warning = oldPasswordWarning(settings)) warn(*warning);
  return settings;
}

}  // namespace punchvane
