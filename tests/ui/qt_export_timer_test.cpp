// The export timer on a QTimer: when a wait starts anew, when nothing changes, interval 0 and the
// longest interval.

#include "ui/qt_export_timer.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <climits>
#include <functional>

namespace punchvane {
namespace {

// One row: the state and interval the timer is brought to, the call under test, and what must hold
// afterwards. `on` and `ticking` are separate because a timer with interval 0 is on without
// ticking.
struct TimerCase {
  const char* label;
  bool startOn;
  uint32_t startInterval;
  std::function<void(QtExportTimer&)> act;
  bool on;
  uint32_t interval;
  bool ticking;
  int newWaits;  // waits begun by `act`
};

TEST(QtExportTimerTest, StartsOnWithAFullWait) {
  QtExportTimer timer(10000);
  EXPECT_TRUE(timer.enabled());
  EXPECT_TRUE(timer.ticking());
  EXPECT_EQ(timer.interval(), 10000u);
  EXPECT_EQ(timer.waitsStarted(), 1);
}

TEST(QtExportTimerTest, StateAndIntervalChanges) {
  // QTimer counts its interval in an int, so 2147483647 ms is the longest wait; the rows with
  // 4294967295 and INT_MAX + 1 must both end at this value.
  const uint32_t kHeld = static_cast<uint32_t>(INT_MAX);
  const TimerCase cases[] = {
      {"on when off starts a full wait", false, 5000, [](auto& t) { t.setEnabled(true); }, true,
       5000, true, 1},
      {"on when on changes nothing", true, 5000, [](auto& t) { t.setEnabled(true); }, true, 5000,
       true, 0},
      {"off stops the ticks", true, 5000, [](auto& t) { t.setEnabled(false); }, false, 5000, false,
       0},
      {"off when off changes nothing", false, 5000, [](auto& t) { t.setEnabled(false); }, false,
       5000, false, 0},
      {"a different interval starts the wait anew", true, 5000,
       [](auto& t) { t.setInterval(30000); }, true, 30000, true, 1},
      {"an equal interval keeps the wait", true, 5000, [](auto& t) { t.setInterval(5000); }, true,
       5000, true, 0},
      {"a new interval while off starts nothing", false, 5000,
       [](auto& t) { t.setInterval(30000); }, false, 30000, false, 0},
      {"interval 0 gives no ticks yet counts as on", true, 5000, [](auto& t) { t.setInterval(0); },
       true, 0, false, 1},
      {"on with interval 0 gives no ticks", false, 0, [](auto& t) { t.setEnabled(true); }, true, 0,
       false, 1},
      {"an interval after 0 ticks again", true, 0, [](auto& t) { t.setInterval(1000); }, true, 1000,
       true, 1},
      {"an interval above INT_MAX is held at INT_MAX", true, 5000,
       [](auto& t) { t.setInterval(4294967295u); }, true, kHeld, true, 1},
      {"the held interval set again keeps the wait", true, 4294967295u,
       [](auto& t) { t.setInterval(static_cast<uint32_t>(INT_MAX) + 1); }, true, kHeld, true, 0},
  };
  for (const TimerCase& c : cases) {
    SCOPED_TRACE(c.label);
    QtExportTimer timer(c.startInterval);
    // The constructor leaves the timer on, so this call changes nothing in rows that start on and
    // stops the ticks in the others.
    timer.setEnabled(c.startOn);
    // Taken after the setup, because construction already counts one wait. In the first row the
    // count goes from 1 to 2, which gives the expected 1.
    const int waitsBefore = timer.waitsStarted();

    c.act(timer);

    EXPECT_EQ(timer.enabled(), c.on);
    EXPECT_EQ(timer.interval(), c.interval);
    EXPECT_EQ(timer.ticking(), c.ticking);
    EXPECT_EQ(timer.waitsStarted() - waitsBefore, c.newWaits);
  }
}

TEST(QtExportTimerTest, TicksWhileOn) {
  QtExportTimer timer(1);
  // The spy must be connected before the event loop runs. wait() runs that loop and returns true
  // at the first tick, so 10000 ms is only the upper bound for a slow machine.
  QSignalSpy ticks(&timer, &QtExportTimer::timeout);
  EXPECT_TRUE(ticks.wait(10000));
}

}  // namespace
}  // namespace punchvane
