// A connect that failed, in words: the client library's reason where the server or TLS refused,
// the program's own text for an old password hash or a server that speaks only old TLS, and for
// a server that could not be reached "Server connect failed." with where the connect went and
// why. The password never appears in any of them.
#pragma once

#include <mysql.h>

#include <string>

#include "db/connection_probes.h"
#include "platform/platform.h"

namespace punchvane {

inline constexpr const char* kServerConnectFailed = "Server connect failed.";

inline constexpr const char* kOldPasswordRefused =
    "The database account's password is stored in the old format of MySQL before 4.1, whose hash "
    "is weak and easily cracked, so the login was refused. Give the account a new password on the "
    "server, or set AllowOldPasswords=1 in [Datenbank] of Datenbank.ini to accept it.";

// Where a failed connect went, as Connection::connect() tried it.
struct ConnectAttempt {
  const std::string& hostName;  // HostName as configured
  const char* host;             // as handed to the client library
  unsigned int port;
  const char* socketPath;  // the socket of a HostName that is a path; nullptr otherwise
  bool socket;
};

// The text (without the connection's name) for the failed connect of `handle`. `password` is the
// one tried: a library text that holds it is not shown. May probe the server's TLS versions
// (connection_tls.h) after a failed handshake, and asks `probes` why a server was not reached.
std::string connectFailureText(MYSQL* handle, const ConnectAttempt& attempt,
                               const std::string& password, Platform& platform,
                               ConnectionProbes& probes);

// Whether a failed connect shows the client library's reason: when the server itself refused
// (its error numbers start at 1000 and lie outside the client's ranges) or TLS did. A server
// that could not be reached at all keeps the plain text.
bool showsReason(unsigned int error);

// The socket path, host and port (the client library's default port for 0), or, for "localhost"
// and the empty name, the library's default socket.
std::string connectTarget(const std::string& hostName, unsigned int port, bool socket);

// Why the server could not be reached, from the client library's error number and text: the
// system's reason in words where the text ends in an error number (the resolver's wording and a
// TCP connect's failure from `probes`, any other number's from `platform`), else the library's
// text.
std::string unreachableReason(unsigned int error, const char* libraryText, const std::string& host,
                              unsigned int port, bool socket, Platform& platform,
                              ConnectionProbes& probes);

}  // namespace punchvane
