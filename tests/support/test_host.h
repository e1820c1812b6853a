// The machine that runs the database tests' servers (the host), as the test harness reaches it.
// On Linux the host is the machine the tests run on; a Windows test binary running under Wine
// hands its commands to the Linux test script that started it (tests/windows/db_tests_test.sh),
// which runs them and gives back what they printed. Each platform's file pair has one side:
// support/test_host_posix.cpp and windows/test_host_windows.cpp.
//
// Also here: what the tests expect that the system words or does its own way (the reason of a
// refused connect, the TLS library's texts, the host name a verified TLS connection uses).
#pragma once

#include <string>

namespace punchvane::test {

// What a command run on the host left: its exit status (non-zero when it failed or could not be
// run) and its standard output. Its standard error goes to ours.
struct HostCommandResult {
  int status = -1;
  std::string out;
};

// Runs `command` with the shell on the host (a POSIX shell command line) and waits for it.
HostCommandResult runOnHost(const std::string& command);

// The name that the host gives a path of this process (identical on Linux; under Wine the
// Linux path behind the Z: drive).
std::string hostPath(const std::string& path);

// A new empty directory for a sandbox server (scripts/mariadb-sandbox.sh), with a path short
// enough for the server's socket. This process removes it.
std::string newServerDirectory();

// The settings for the sandbox script that stop a server of this process's when the process
// ends without stopping it ("SANDBOX_OWNER_PID=..." followed by a blank); empty where the test
// script does that itself.
std::string serverOwnerSettings();

// How a program's text output (standard output and error) ends a line on this system: "\n", or
// "\r\n" where the C runtime writes text streams so (Windows).
std::string outputLineEnd();

// A TCP port on 127.0.0.1 on which nothing listens.
std::string closedPort();

// The system's reason for a TCP connect refused, as the program's connect failures carry it.
std::string connectionRefusedReason();

// The system's reasons for file failures, as the program's texts carry them: a file that is not
// there, a file made in a directory that is not there, and a file read, made or renamed over
// where a directory has its name.
std::string fileMissingReason();
std::string directoryMissingReason();
std::string directoryInTheWayReason();

// The host name by which a test reaches a TLS server on 127.0.0.1 whose certificate is to be
// checked, and another loopback address that the certificate does not name.
std::string verifiedTlsHostName();

// The TLS library's texts of its refusals, as "MySQL50Connection1 : TLS/SSL error: <text>"
// carries them: a certificate from a CA not trusted, and one that does not name the host.
std::string untrustedCertificateText();
std::string certificateNameMismatchText();

}  // namespace punchvane::test
