// Where the attendance database is: the deployment settings of the connection.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "db/connection_probes.h"
#include "platform/platform.h"

namespace punchvane {

inline constexpr const char* kDatabaseSettingsFileName = "Datenbank.ini";

struct ConnectionSettings {
  std::string hostName = "127.0.0.1";  // a name, an address, or the path of a Unix socket
  std::string port = "3306";           // text as configured; checked when connecting
  std::string userName = "root";
  std::string password;  // never shown, logged or written
  std::string databaseName = "icdat";
  std::string sslMode = "off";  // text as configured; checked when connecting (parseSslMode)
  std::string sslCa;            // CA bundle for SslMode verify; empty: the system's trusted CAs
  std::string sslCert;          // client certificate, sent when set
  std::string sslKey;           // its private key
  std::string passwordFile;     // when set, its first line is the password, read at every connect
  // Whether a login with a password in the old format of MySQL before 4.1 (mysql_old_password)
  // is accepted: AllowOldPasswords=1. Such a hash is weak; without the setting the login is
  // refused with a text that names it.
  bool allowOldPasswords = false;

  bool operator==(const ConnectionSettings&) const = default;
};

// How the connection protects its traffic. Off: plain TCP as the server allows it. Required:
// TLS or no connection, the server's certificate unchecked. Verify: TLS, and the server's
// certificate must chain to SslCa (the system's trusted CAs when SslCa is empty) and name the
// host it was reached by.
enum class SslMode { Off, Required, Verify };

// The mode that a SslMode text names: "off", "required" or "verify", letter case of A-Z ignored
// and blanks and tabs around it too. Anything else, the empty text included, names none.
std::optional<SslMode> parseSslMode(const std::string& text);

// The password in a PasswordFile: its first line without the line end (LF or CR LF) and without
// a UTF-8 byte order mark. The system's error when the file cannot be read (its text from
// Platform::errorText()), kNoError otherwise. The bytes read are cleared from the buffer they
// passed through.
SystemError readPasswordFile(const std::string& path, std::string& password,
                             ConnectionProbes& probes);

// True when HostName reaches this machine without a network in between: a Unix socket path
// (beginning with "/"), the empty name or "localhost" (the client library's local socket), or a
// loopback address written as such (127.0.0.0/8 in dotted decimal, ::1, ::ffff:127.x.y.z). Any
// other name counts as remote, even one that resolves to this machine: nothing is looked up.
bool isLocalHost(const std::string& hostName, ConnectionProbes& probes);

// The warning for a connection that would carry the password and the bookings over a network
// unencrypted (SslMode off and a HostName that is not local), naming the setting that changes
// that; std::nullopt when there is nothing to warn about. Decided from the settings alone.
std::optional<std::string> clearTextWarning(const ConnectionSettings& settings,
                                            ConnectionProbes& probes);

// The warning for a connection that accepts old password hashes (AllowOldPasswords=1);
// std::nullopt when it does not.
std::optional<std::string> oldPasswordWarning(const ConnectionSettings& settings);

// Reads Datenbank.ini in `dir` through `platform` (section "Datenbank", keys "HostName", "Port",
// "UserName", "Password", "DatabaseName", "SslMode", "SslCa", "SslCert", "SslKey", "PasswordFile",
// "AllowOldPasswords"); a missing key keeps its default. Relative SslCa, SslCert and SslKey paths
// are taken from `dir`; a relative PasswordFile from $CREDENTIALS_DIRECTORY when that is set (a
// systemd service with LoadCredential=), else from `dir`. The settings hold the resolved paths.
// Raises std::runtime_error, with a text naming the key, when DatabaseName is empty or holds a NUL
// byte: no server has such a database, and every statement names the database read here.
// Hands `warn` a warning when Datenbank.ini holds a non-empty password, or the password file
// exists, and group or others may read it (asked of `probes`); clearTextWarning() and
// oldPasswordWarning(). Programs
// call it once per start, so each warning appears once.
// The texts carry no "Warning:" of their own: the receiver marks them as it marks warnings
// (warnOnStandardError writes "Warning: <text>", the service's log its warning level).
using SettingsWarnings = std::function<void(const std::string& text)>;
void warnOnStandardError(const std::string& text);
ConnectionSettings readConnectionSettings(const std::string& dir, Platform& platform,
                                          ConnectionProbes& probes,
                                          const SettingsWarnings& warn = warnOnStandardError);

}  // namespace punchvane
