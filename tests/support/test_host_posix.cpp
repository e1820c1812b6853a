// The test harness's host on Linux (support/test_host.h): this machine itself, commands run
// through the shell, the texts of glibc and OpenSSL.
#include <arpa/inet.h>
#include <mysql.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "support/test_host.h"

namespace punchvane::test {

// Supplies the host side of the harness for tests that run on the machine holding the server, so
// paths pass through unchanged and commands go straight to the local shell. Output is drained
// until end of file before pclose() waits for the shell, since a command that fills the pipe would
// otherwise block. An exit with 3 gives status 3, while a shell ended by a signal gives -1; only a
// failed popen() raises.
HostCommandResult runOnHost(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("test host: cannot run " + command);
  HostCommandResult result;
  char buffer[256];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, got);
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string hostPath(const std::string& path) { return path; }

std::string newServerDirectory() {
  // A writable array, because mkdtemp() replaces the six X's in place; the return copies the
  // finished name into a string.
  char pattern[] = "/tmp/punchvane-db-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("test database: mkdtemp failed");
  return pattern;
}

std::string serverOwnerSettings() {
  // The trailing blank lets the text stand directly before a command as a shell assignment:
  // process 4711 gives "SANDBOX_OWNER_PID=4711 ".
  return "SANDBOX_OWNER_PID=" + std::to_string(::getpid()) + " ";
}

std::string outputLineEnd() { return "\n"; }

std::string closedPort() {
  // sin_port stays 0, so bind() lets the kernel pick a free port and getsockname() reads it back.
  // listen() is never called.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(s);
  return std::to_string(ntohs(address.sin_port));
}

std::string connectionRefusedReason() { return "Connection refused"; }

std::string fileMissingReason() { return "No such file or directory"; }

std::string directoryMissingReason() { return "No such file or directory"; }

std::string directoryInTheWayReason() { return "Is a directory"; }

std::string verifiedTlsHostName() { return "127.0.0.1"; }

std::string untrustedCertificateText() { return "self-signed certificate in certificate chain"; }

// Connector/C 3.4 (of MariaDB 11.4 and later; Debian 13) checks the host name itself and says so;
// 3.3 (Debian 12) reports OpenSSL's refusal in general words.
std::string certificateNameMismatchText() {
  // The number packs major, minor and patch: 3.3.14 is 30314 and takes the second text, 3.4.0 is
  // 30400 and takes the first.
  return mysql_get_client_version() >= 30400 ? "Hostname verification failed"
                                             : "Validation of SSL server certificate failed";
}

}  // namespace punchvane::test
