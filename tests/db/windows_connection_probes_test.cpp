// The Windows connection probes (db/windows_connection_probes.cpp) against the system: Windows'
// error codes and texts for a file and a TCP connect. Runs under Wine
// (tests/windows/unit_tests_test.sh); the probes both systems share are in
// connection_probes_test.cpp.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "db/connection_probes.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

namespace punchvane {
namespace {

TEST(WindowsConnectionProbesTest, FilesAndTcpConnectsInWindowsTerms) {
  const test::TempDir dir;
  test::writeFileBytes(dir.file("password.txt"), "Geheim-4711\r\n");
  ConnectionProbes& probes = systemConnectionProbes();
  EXPECT_EQ(probes.checkReadable(dir.file("missing.txt")), ERROR_FILE_NOT_FOUND);
  // Windows has no group and others to tell.
  EXPECT_EQ(probes.othersMayRead(dir.file("password.txt")), std::nullopt);
  // Nothing listens on port 1 of the loopback address.
  EXPECT_EQ(probes.tcpConnectFailure("127.0.0.1", "1"),
            systemPlatform().errorText(WSAECONNREFUSED));
  EXPECT_EQ(probes.tcpConnectFailure("no-such-host.invalid", "3306"), "");
}

}  // namespace
}  // namespace punchvane
