// Linux: the database connection's checks on POSIX calls and sockets.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "db/connection_probes.h"

namespace punchvane {

namespace {

// Answers questions about files, addresses and reachability through direct system calls, behind
// the ConnectionProbes interface. The methods share no state, so they can be called in any order.
// File checks hand back errno values, with kNoError for success, while the connect check hands
// back text that is empty when it has no failure to report.
class PosixConnectionProbes : public ConnectionProbes {
 public:
  SystemError checkReadable(const std::string& path) override;
  std::optional<bool> othersMayRead(const std::string& path) override;
  SystemError readSecretLine(const std::string& path, std::string& line) override;
  AddressKind addressKind(const std::string& text) override;
  std::string tcpConnectFailure(const std::string& host, const std::string& service) override;
  std::string resolverErrorText(int code) override;
};

// Really opens the file, so the kernel applies its own permission rules to this process, and errno
// names the reason for a refusal.
SystemError PosixConnectionProbes::checkReadable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  ::close(fd);
  return kNoError;
}

std::optional<bool> PosixConnectionProbes::othersMayRead(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  // Group access counts as well as world access: mode 0640 gives true, 0600 gives false.
  return (info.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

// If the open fails, `line` keeps its old content; after a failed read it holds what came before
// the error. The newline is not stored, and a file without one is read to its end.
SystemError PosixConnectionProbes::readSecretLine(const std::string& path, std::string& line) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  line.clear();
  char buffer[256];
  SystemError error = kNoError;
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    const char* end = std::find(buffer, buffer + got, '\n');
    line.append(buffer, static_cast<size_t>(end - buffer));
    if (end != buffer + got) break;
  }
  ::explicit_bzero(buffer, sizeof buffer);
  ::close(fd);
  return error;
}

ConnectionProbes::AddressKind PosixConnectionProbes::addressKind(const std::string& text) {
  in_addr v4{};
  if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127 ? AddressKind::Loopback : AddressKind::Other;
  }
  in6_addr v6{};
  if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return AddressKind::Loopback;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127 ? AddressKind::Loopback
                                                              : AddressKind::Other;
  }
  return AddressKind::NotAnAddress;
}

std::string PosixConnectionProbes::tcpConnectFailure(const std::string& host,
                                                     const std::string& service) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* addresses = nullptr;
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses) != 0) return {};
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(addresses, &::freeaddrinfo);
  // Non-blocking, so that poll() below, not the kernel's connect timeout, bounds the wait to 5000
  // ms.
  const int fd =
      ::socket(addresses->ai_family, addresses->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
               addresses->ai_protocol);
  if (fd < 0) return std::strerror(errno);
  int error = 0;
  if (::connect(fd, addresses->ai_addr, addresses->ai_addrlen) != 0) {
    error = errno;
    if (error == EINPROGRESS) {
      pollfd wait{fd, POLLOUT, 0};
      socklen_t length = sizeof error;
      if (::poll(&wait, 1, 5000) != 1) {
        // Writability only says the attempt has ended; SO_ERROR then replaces EINPROGRESS with the
        // outcome, 0 when connected.
        error = ETIMEDOUT;
      } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        error = errno;
      }
    }
  }
  ::close(fd);
  return error == 0 ? std::string() : std::strerror(error);
}

// Resolver codes are numbered apart from errno, so strerror() would give the wrong text.
std::string PosixConnectionProbes::resolverErrorText(int code) { return ::gai_strerror(code); }

}  // namespace

ConnectionProbes& systemConnectionProbes() {
  static PosixConnectionProbes probes;
  return probes;
}

}  // namespace punchvane
