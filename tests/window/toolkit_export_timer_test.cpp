// The export timer's contract as every toolkit's timer keeps it: when a full wait begins, when
// none does, and the longest interval.

#include "window/toolkit_export_timer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace punchvane {
namespace {

// Records the waits asked of the toolkit.
class RecordingTimer final : public ToolkitExportTimer {
 public:
  explicit RecordingTimer(uint32_t interval) : ToolkitExportTimer(interval) { startWait(); }
  std::vector<std::string> waits;

 private:
  void beginWait(uint32_t milliseconds) override {
    waits.push_back("begin " + std::to_string(milliseconds));
  }
  void endWait() override { waits.push_back("end"); }
};

TEST(ToolkitExportTimerTest, WaitsBeginOnlyWhenTheStateChanges) {
  RecordingTimer timer(10000);
  timer.setEnabled(true);         // as it is: nothing
  timer.setInterval(10000);       // as it is: nothing
  timer.setInterval(20000);       // a full wait anew
  timer.setEnabled(false);        // no tick
  timer.setInterval(30000);       // off: kept for later
  timer.setEnabled(true);         // a full wait of the new interval
  timer.setInterval(0);           // no ticks, yet on
  timer.setInterval(UINT32_MAX);  // held at the longest wait

  EXPECT_EQ(timer.waits, (std::vector<std::string>{"begin 10000", "begin 20000", "end",
                                                   "begin 30000", "end", "begin 2147483647"}));
  EXPECT_TRUE(timer.enabled());
  EXPECT_EQ(timer.interval(), static_cast<uint32_t>(INT_MAX));
  EXPECT_EQ(timer.waitsStarted(), 5);
}

}  // namespace
}  // namespace punchvane
