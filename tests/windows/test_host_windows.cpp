// The test harness's host on Windows (support/test_host.h), for the database tests under Wine: the
// Linux test script that runs the test binary (tests/windows/db_tests_test.sh) is the host. It
// watches a directory shared with this process, the channel (PUNCHVANE_TEST_CHANNEL, a Windows
// path): for each request N.sh that appears there it renames it N.run, runs the command with bash
// and leaves N.out (its standard output), N.err (its standard error) and last N.status (its exit
// status). The request and the status appear whole: each is written under another name and
// renamed. Server directories go into
// PUNCHVANE_TEST_SERVERS, which the script empties of servers when the run ends. Paths reach the
// host through Wine's Z: drive, the Linux root.
#include <winsock2.h>
// After winsock2.h, which must come first.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/platform.h"
#include "support/test_host.h"

namespace punchvane::test {

namespace {

constexpr const char* kChannelVariable = "PUNCHVANE_TEST_CHANNEL";
constexpr const char* kServersVariable = "PUNCHVANE_TEST_SERVERS";
// How long a command on the host may take before the harness gives up on the script.
constexpr DWORD kHostCommandTimeoutMs = 300000;

std::string requiredVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    throw std::runtime_error(std::string("test host: ") + name +
                             " is not set: run the tests with tests/windows/db_tests_test.sh");
  }
  return value;
}

std::string readWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// A name no other request of this process or of another test binary takes.
std::string uniqueName() {
  static std::atomic<int> counter{0};
  return std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++counter);
}

}  // namespace

HostCommandResult runOnHost(const std::string& command) {
  const std::filesystem::path channel = requiredVariable(kChannelVariable);
  const std::string name = uniqueName();
  const std::filesystem::path request = channel / (name + ".sh");
  const std::filesystem::path status = channel / (name + ".status");
  {
    std::ofstream out(channel / (name + ".new"), std::ios::binary);
    out << command << "\n";
    if (!out) throw std::runtime_error("test host: cannot write a request into the channel");
  }
  std::filesystem::rename(channel / (name + ".new"), request);
  const ULONGLONG started = ::GetTickCount64();
  while (!std::filesystem::exists(status)) {
    if (::GetTickCount64() - started > kHostCommandTimeoutMs) {
      throw std::runtime_error("test host: no answer from the test script to: " + command);
    }
    ::Sleep(20);
  }
  HostCommandResult result;
  result.out = readWhole(channel / (name + ".out"));
  const std::string err = readWhole(channel / (name + ".err"));
  if (!err.empty()) std::fwrite(err.data(), 1, err.size(), stderr);
  result.status = std::atoi(readWhole(status).c_str());
  for (const char* suffix : {".run", ".out", ".err", ".status"}) {
    std::error_code ignored;
    std::filesystem::remove(channel / (name + suffix), ignored);
  }
  return result;
}

std::string hostPath(const std::string& path) {
  if (path.size() < 3 || (path[0] != 'Z' && path[0] != 'z') || path[1] != ':' ||
      (path[2] != '\\' && path[2] != '/')) {
    throw std::runtime_error("test host: " + path + " is not on the Z: drive");
  }
  std::string onHost = path.substr(2);
  for (char& c : onHost) {
    if (c == '\\') c = '/';
  }
  return onHost;
}

std::string newServerDirectory() {
  const std::filesystem::path dir =
      std::filesystem::path(requiredVariable(kServersVariable)) / ("s" + uniqueName());
  std::filesystem::create_directories(dir);
  return dir.string();
}

// The test script stops the servers in its directory when the run ends.
std::string serverOwnerSettings() { return ""; }

std::string outputLineEnd() { return "\r\n"; }

std::string closedPort() {
  WSADATA data;
  ::WSAStartup(MAKEWORD(2, 2), &data);
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int length = sizeof address;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::closesocket(s);
  ::WSACleanup();
  return std::to_string(ntohs(address.sin_port));
}

std::string connectionRefusedReason() { return systemPlatform().errorText(WSAECONNREFUSED); }

std::string fileMissingReason() { return systemPlatform().errorText(ERROR_FILE_NOT_FOUND); }

std::string directoryMissingReason() { return systemPlatform().errorText(ERROR_PATH_NOT_FOUND); }

// Windows opens no directory as a file and replaces none by a file: access is denied.
std::string directoryInTheWayReason() { return systemPlatform().errorText(ERROR_ACCESS_DENIED); }

// Wine checks a server certificate's name only against its DNS names, never its IP addresses.
std::string verifiedTlsHostName() { return "localhost"; }

// Connector/C's own words for Schannel's verdicts, the same in every language of Windows.
std::string untrustedCertificateText() {
  return "Server certificate validation failed. A certificate chain processed, but terminated in "
         "a root certificate which is not trusted by the trust provider. Error "
         "0x800B0109(CERT_E_UNTRUSTEDROOT)";
}

std::string certificateNameMismatchText() {
  return "Server certificate validation failed. The certificate's CN name does not match the "
         "passed value. Error 0x800B010F(CERT_E_CN_NO_MATCH)";
}

}  // namespace punchvane::test
