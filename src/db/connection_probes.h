// The database connection's checks of the system, which the connection makes before and after the
// client library's own attempts: files it is to read, a password file's line, what a host setting
// names, and why a TCP connect fails. Errors as in platform/file_system.h (a SystemError, worded by
// the Platform's errorText()). Each platform's implementation lives in a file of its own
// (posix_connection_probes.cpp, windows_connection_probes.cpp); the build picks it. The layers
// above hand the probes down as they hand down the Platform: the system's own
// (systemConnectionProbes()) or a test's.
#pragma once

#include <optional>
#include <string>

#include "platform/file_system.h"

namespace punchvane {

class ConnectionProbes {
 public:
  virtual ~ConnectionProbes() = default;

  // Whether `path` can be opened for reading.
  virtual SystemError checkReadable(const std::string& path) = 0;
  // Whether users other than the owner (its group, or everyone) may read `path`; std::nullopt
  // when the system cannot say.
  virtual std::optional<bool> othersMayRead(const std::string& path) = 0;
  // The first line of `path` without its LF, read in small blocks that are cleared after use
  // (for a password).
  virtual SystemError readSecretLine(const std::string& path, std::string& line) = 0;
  // What `text` names as an IP address: none (a host name), a loopback address (127.0.0.0/8 in
  // dotted decimal, ::1, ::ffff:127.x.y.z), or another.
  enum class AddressKind { NotAnAddress, Loopback, Other };
  virtual AddressKind addressKind(const std::string& text) = 0;
  // Why a TCP connect to `host` and `service` (a port number) fails, asked of the system
  // directly, waiting up to 5 s: the system's text, or empty when the connect succeeds or the host
  // does not resolve.
  virtual std::string tcpConnectFailure(const std::string& host, const std::string& service) = 0;
  // The resolver's wording of its failure `code` (gai_strerror), for a host name not resolved.
  virtual std::string resolverErrorText(int code) = 0;
};

// The system's probes, for the whole process. Taken by the programs' entries alone, which hand
// them down.
ConnectionProbes& systemConnectionProbes();

}  // namespace punchvane
