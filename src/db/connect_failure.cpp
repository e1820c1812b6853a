#include "db/connect_failure.h"

#include <errmsg.h>
#include <mysql.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "db/connection_tls.h"
#include "platform/platform.h"

namespace punchvane {

namespace {

// Why a TCP connect to host and port fails, asked of the system directly: the client library
// connects without blocking and reports the errno of that start ("Operation now in progress")
// rather than the outcome. Empty when the connect now succeeds or the host does not resolve.
std::string tcpConnectFailure(const std::string& host, unsigned int port,
                              ConnectionProbes& probes) {
  return probes.tcpConnectFailure(host, std::to_string(port == 0 ? MYSQL_PORT : port));
}

}  // namespace

bool showsReason(unsigned int error) {
  const bool clientError = (error >= CR_MIN_ERROR && error <= CR_MAX_ERROR) ||
                           (error >= CER_MIN_ERROR && error <= CER_MAX_ERROR);
  return (error >= 1000 && !clientError) || error == CR_SSL_CONNECTION_ERROR;
}

// Where a connect went: the socket path, or host and port (the client library's default port
// for 0).
std::string connectTarget(const std::string& hostName, unsigned int port, bool socket) {
  if (socket) return hostName;
  // The client library takes these names for its default Unix socket, not for TCP.
  if (hostName.empty() || hostName == "localhost") return "localhost (the default socket)";
  return hostName + ":" + std::to_string(port == 0 ? MYSQL_PORT : port);
}

// Why a server could not be reached. The client library ends these texts with the system's error
// number in parentheses ("Can't connect to server on '10.0.0.9' (111)"; for a host name that
// cannot be resolved, the resolver's code); that number says it in words. Any other text is the
// library's own.
std::string unreachableReason(unsigned int error, const char* libraryText, const std::string& host,
                              unsigned int port, bool socket, Platform& platform,
                              ConnectionProbes& probes) {
  const std::string text = libraryText;
  const size_t open = text.rfind('(');
  if (open != std::string::npos && text.back() == ')') {
    char* end = nullptr;
    const long code = std::strtol(text.c_str() + open + 1, &end, 10);
    if (end == text.c_str() + text.size() - 1 && end != text.c_str() + open + 1) {
      if (error == CR_UNKNOWN_HOST) {
        return "unknown host: " + probes.resolverErrorText(static_cast<int>(code));
      }
      if (code == EINPROGRESS && !socket && host != "localhost" && !host.empty()) {
        if (std::string reason = tcpConnectFailure(host, port, probes); !reason.empty())
          return reason;
      }
      if (code > 0) return platform.errorText(static_cast<int>(code));
    }
  }
  return text;
}

std::string connectFailureText(MYSQL* handle, const ConnectAttempt& attempt,
                               const std::string& password, Platform& platform,
                               ConnectionProbes& probes) {
  // The library's reasons name the user and the host, never the password; should the password
  // read like one of them, the plain text stands instead.
  const unsigned int error = mysql_errno(handle);
  const char* libraryText = mysql_error(handle);
  const bool passwordShown =
      !password.empty() && std::strstr(libraryText, password.c_str()) != nullptr;
  if (error == CR_PLUGIN_NOT_ALLOWED) return kOldPasswordRefused;
  if (error == CR_SSL_CONNECTION_ERROR &&
      offersOnlyOldTls(attempt.host, attempt.port, attempt.socketPath)) {
    return kOldTlsRefused;
  }
  if (showsReason(error) && !passwordShown) return libraryText;
  std::string where = connectTarget(attempt.hostName, attempt.port, attempt.socket);
  if (!passwordShown) {
    where += ": " + unreachableReason(error, libraryText, attempt.hostName, attempt.port,
                                      attempt.socket, platform, probes);
  }
  return std::string(kServerConnectFailed) + " (" + where + ")";
}

}  // namespace punchvane
