// Windows: the database connection's checks, on Winsock.
// Winsock before windows.h (which the platform's headers bring), as Winsock asks.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "db/connection_probes.h"
#include "platform/windows_handle.h"
#include "platform/windows_text.h"

namespace punchvane {

namespace {

// Has to run before any other Winsock call, so both methods that use Winsock begin with it.
// Threads arriving together wait until the one startup has finished.
void startWinsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data{};
    ::WSAStartup(MAKEWORD(2, 2), &data);
  });
}

// Call it directly after the failed call, as a later system call may overwrite the thread's error
// code.
SystemError lastError() { return static_cast<SystemError>(::GetLastError()); }

class WindowsConnectionProbes : public ConnectionProbes {
 public:
  SystemError checkReadable(const std::string& path) override;
  std::optional<bool> othersMayRead(const std::string&) override;
  SystemError readSecretLine(const std::string& path, std::string& line) override;
  AddressKind addressKind(const std::string& text) override;
  std::string tcpConnectFailure(const std::string& host, const std::string& service) override;
  std::string resolverErrorText(int code) override;
};

SystemError WindowsConnectionProbes::checkReadable(const std::string& path) {
  Handle file(::CreateFileW(widePath(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.valid() ? kNoError : lastError();
}

// Gives neither yes nor no: the path is not examined, and callers have to cope with an unknown
// answer.
std::optional<bool> WindowsConnectionProbes::othersMayRead(const std::string&) {
  return std::nullopt;
}

SystemError WindowsConnectionProbes::readSecretLine(const std::string& path, std::string& line) {
  Handle file(::CreateFileW(widePath(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return lastError();
  // Cleared only once the file is open, so a failed open leaves the caller's text as it was. After
  // a read error the line may hold the bytes read so far.
  line.clear();
  char buffer[256];
  SystemError error = kNoError;
  for (;;) {
    DWORD got = 0;
    // A successful read of 0 bytes is the end of the file, which also ends a last line that has no
    // line feed.
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) error = lastError();
    if (error != kNoError || got == 0) break;
    // A line may span several reads: one of 300 bytes arrives as 256 and then 44. The line feed
    // and whatever follows it are not stored.
    const char* end = std::find(buffer, buffer + got, '\n');
    line.append(buffer, static_cast<size_t>(end - buffer));
    if (end != buffer + got) break;
  }
  ::SecureZeroMemory(buffer, sizeof buffer);
  return error;
}

ConnectionProbes::AddressKind WindowsConnectionProbes::addressKind(const std::string& text) {
  startWinsock();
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
  // Host names end here, "localhost" included, since nothing is looked up.
  return AddressKind::NotAnAddress;
}

std::string WindowsConnectionProbes::tcpConnectFailure(const std::string& host,
                                                       const std::string& service) {
  startWinsock();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* addresses = nullptr;
  // A name that does not resolve gives the empty text, just as a successful connection does.
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses) != 0) return {};
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(addresses, &::freeaddrinfo);
  const SOCKET socket =
      ::socket(addresses->ai_family, addresses->ai_socktype, addresses->ai_protocol);
  if (socket == INVALID_SOCKET) return systemErrorText(::WSAGetLastError());
  // On a blocking socket connect() would wait as long as the system likes; non-blocking, the wait
  // below limits it to 5 seconds.
  u_long nonBlocking = 1;
  ::ioctlsocket(socket, FIONBIO, &nonBlocking);
  int error = 0;
  if (::connect(socket, addresses->ai_addr, static_cast<int>(addresses->ai_addrlen)) != 0) {
    error = ::WSAGetLastError();
    // This code only says that the connection is still being made; any other one is already the
    // final result.
    if (error == WSAEWOULDBLOCK) {
      WSAPOLLFD wait{socket, POLLOUT, 0};
      int length = sizeof error;
      const int ready = ::WSAPoll(&wait, 1, 5000);
      if (ready == 0) {
        error = WSAETIMEDOUT;
      } else if (ready < 0) {
        // A ready socket has finished connecting, but not necessarily with success. SO_ERROR holds
        // the outcome and replaces the WSAEWOULDBLOCK still in `error`, with 0 meaning connected.
        error = ::WSAGetLastError();
      } else if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                              &length) != 0) {
        error = ::WSAGetLastError();
      }
    }
  }
  ::closesocket(socket);
  return error == 0 ? std::string() : systemErrorText(error);
}

// Winsock's resolver codes are Winsock error codes, which the system words like any other.
std::string WindowsConnectionProbes::resolverErrorText(int code) { return systemErrorText(code); }

}  // namespace

ConnectionProbes& systemConnectionProbes() {
  static WindowsConnectionProbes probes;
  return probes;
}

}  // namespace punchvane
