// Linux: systemd's side of the service manager, its stop requests. The notices themselves are
// held against a notify socket where punchvaned runs as a process (export_service_db_test.cpp).
#include "service/systemd_service_manager.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <optional>

namespace punchvane {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

bool signalBlocked(int signal) {
  sigset_t mask;
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, signal) == 1;
}

// A stop signal that came before the wait (during start-up or a cycle) is not lost: the wait takes
// it at once, whichever of the two it was; without one the wait lasts its duration.
TEST(SystemdServiceManagerTest, StopSignalRaisedBeforeTheWaitEndsItAtOnce) {
  const struct Case {
    const char* label;
    std::optional<int> signal;
    milliseconds wait;
    bool stop;
  } cases[] = {
      {"SIGTERM", SIGTERM, milliseconds(60'000), true},
      {"SIGINT", SIGINT, milliseconds(60'000), true},
      {"no signal", std::nullopt, milliseconds(50), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SystemdServiceManager manager;
    if (c.signal) {
      ASSERT_EQ(raise(*c.signal), 0);
    }
    const steady_clock::time_point start = steady_clock::now();
    EXPECT_EQ(manager.waitForStop(c.wait), c.stop);
    const auto waited = steady_clock::now() - start;
    if (c.stop) {
      EXPECT_LT(waited, milliseconds(10'000));
    } else {
      EXPECT_GE(waited, c.wait);
    }
  }
}

// While the manager lives both signals are blocked, so that they wait for it instead of ending
// the process; afterwards the mask is the one from before.
TEST(SystemdServiceManagerTest, SignalsAreBlockedWhileTheManagerLives) {
  ASSERT_FALSE(signalBlocked(SIGTERM));
  {
    SystemdServiceManager manager;
    EXPECT_TRUE(signalBlocked(SIGTERM));
    EXPECT_TRUE(signalBlocked(SIGINT));
  }
  EXPECT_FALSE(signalBlocked(SIGTERM));
  EXPECT_FALSE(signalBlocked(SIGINT));
}

}  // namespace
}  // namespace punchvane
