// The window's logic without a window: the run button and the timer, when a cycle may begin and
// the program may end, what the operator is told after a cycle, the status line and the progress
// worth showing.

#include "window/run_control.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace punchvane {
namespace {

// A timer that only keeps its state and counts the full waits it would begin.
class FakeTimer final : public ExportTimer {
 public:
  bool enabled() const override { return enabled_; }
  void setEnabled(bool on) override {
    if (on && !enabled_) ++waits;
    enabled_ = on;
  }
  uint32_t interval() const override { return interval_; }
  void setInterval(uint32_t milliseconds) override { interval_ = milliseconds; }

  int waits = 0;

 private:
  bool enabled_ = true;
  uint32_t interval_ = 10000;
};

CycleReport reportOf(CycleReport::Outcome outcome) {
  CycleReport report;
  report.outcome = outcome;
  return report;
}

class RunControlTest : public ::testing::Test {
 protected:
  FakeTimer timer_;
  RunControl control_{timer_};
};

TEST_F(RunControlTest, RunButtonSwitchesTheTimerAndItsCaption) {
  EXPECT_STREQ(control_.runCaption(), "Stop");
  control_.toggleExport();
  EXPECT_STREQ(control_.runCaption(), "Start");
  EXPECT_FALSE(timer_.enabled());
  control_.toggleExport();
  EXPECT_STREQ(control_.runCaption(), "Stop");
  EXPECT_TRUE(timer_.enabled());
  EXPECT_EQ(timer_.waits, 1);
}

TEST_F(RunControlTest, OneCycleAtATimeWithTheTimerOffWhileItRuns) {
  ASSERT_TRUE(control_.beginCycle());
  EXPECT_TRUE(control_.cycleRunning());
  EXPECT_FALSE(timer_.enabled());
  // Stop and Start while it runs switch the timer on again; its ticks still begin nothing.
  control_.toggleExport();
  control_.toggleExport();
  EXPECT_FALSE(control_.beginCycle());

  control_.endCycle(reportOf(CycleReport::Outcome::Completed));
  EXPECT_FALSE(control_.cycleRunning());
  EXPECT_TRUE(control_.beginCycle());
}

// Only a completed cycle switches the timer on again; after any other the button offers to start.
TEST_F(RunControlTest, CycleEndLeavesTimerGridAndCaptionAsItsOutcomeSays) {
  const struct {
    const char* label;
    CycleReport::Outcome outcome;
    bool timerOn;
    const char* caption;
    bool clearGrid;
  } cases[] = {
      {"completed", CycleReport::Outcome::Completed, true, "Stop", true},
      {"ended early", CycleReport::Outcome::EndedEarly, false, "Start", true},
      {"failed", CycleReport::Outcome::Failed, false, "Start", false},
  };
  for (const auto& c : cases) {
    FakeTimer timer;
    RunControl control(timer);
    ASSERT_TRUE(control.beginCycle()) << c.label;
    const CycleEnd end = control.endCycle(reportOf(c.outcome));
    EXPECT_EQ(timer.enabled(), c.timerOn) << c.label;
    EXPECT_STREQ(control.runCaption(), c.caption) << c.label;
    EXPECT_EQ(end.clearGrid, c.clearGrid) << c.label;
  }
}

// Stop pressed while a cycle runs holds only until it completes: the timer runs again, and the
// button keeps offering "Start", whose press then changes nothing but the caption.
TEST_F(RunControlTest, StopDuringACycleHoldsOnlyUntilItCompletes) {
  ASSERT_TRUE(control_.beginCycle());
  control_.toggleExport();
  control_.endCycle(reportOf(CycleReport::Outcome::Completed));
  EXPECT_TRUE(timer_.enabled());
  EXPECT_STREQ(control_.runCaption(), "Start");
  const int waits = timer_.waits;
  control_.toggleExport();
  EXPECT_STREQ(control_.runCaption(), "Stop");
  EXPECT_EQ(timer_.waits, waits);
}

TEST_F(RunControlTest, OperatorLearnsTheFailureOrARefusedRequestAndEachWarningOnce) {
  CycleReport failed = reportOf(CycleReport::Outcome::Failed);
  failed.failure = "MySQL50Connection1 : Server connect failed.";
  failed.warnings = {"first warning"};
  control_.beginCycle();
  CycleEnd end = control_.endCycle(failed);
  EXPECT_EQ(end.failure, failed.failure);
  EXPECT_EQ(end.warnings, std::vector<std::string>{"first warning"});

  CycleReport refused = reportOf(CycleReport::Outcome::Completed);
  refused.reexport.state = ReexportOutcome::State::Refused;
  refused.warnings = {"first warning", "second warning"};
  control_.beginCycle();
  end = control_.endCycle(refused);
  EXPECT_EQ(end.failure, reexportText(refused.reexport));
  EXPECT_EQ(end.warnings, std::vector<std::string>{"second warning"});

  // A warning comes again after a cycle without it.
  control_.beginCycle();
  end = control_.endCycle(reportOf(CycleReport::Outcome::Completed));
  EXPECT_EQ(end.failure, std::nullopt);
  EXPECT_TRUE(end.warnings.empty());
  control_.beginCycle();
  end = control_.endCycle(failed);
  EXPECT_EQ(end.warnings, std::vector<std::string>{"first warning"});
}

TEST_F(RunControlTest, EndWaitsForTheRunningCycleAndNoCycleBeginsAfterIt) {
  ASSERT_TRUE(control_.beginCycle());
  EXPECT_FALSE(control_.requestEnd());
  EXPECT_TRUE(control_.endRequested());
  control_.endCycle(reportOf(CycleReport::Outcome::Completed));
  EXPECT_FALSE(control_.beginCycle());
  EXPECT_TRUE(control_.requestEnd());

  FakeTimer idleTimer;
  RunControl idle(idleTimer);
  EXPECT_TRUE(idle.requestEnd());
}

TEST_F(RunControlTest, StatusLineSaysWhetherTheExportRuns) {
  const DateTime now{2024, 1, 15, 9, 5, 7, 0};
  const std::string time = timeText(now, RegionalSettings::german());
  timer_.setInterval(60000);
  EXPECT_EQ(control_.statusLine(now, RegionalSettings::german()), time + " (running: 60 Sek.)");
  timer_.setInterval(10999);
  EXPECT_EQ(control_.statusLine(now, RegionalSettings::german()), time + " (running: 10 Sek.)");
  control_.toggleExport();
  EXPECT_EQ(control_.statusLine(now, RegionalSettings::german()), time + " (stopped)");
}

// Another exporter at work is no error: the export keeps running, and the status line names the
// holder until the next cycle ends.
TEST_F(RunControlTest, CycleSkippedForAnotherExporterKeepsTheExportRunning) {
  const DateTime now{2024, 1, 15, 9, 5, 7, 0};
  const std::string time = timeText(now, RegionalSettings::german());
  CycleReport busy = reportOf(CycleReport::Outcome::Failed);
  busy.busy = true;
  busy.failure = "Export cycle skipped: another export holds the lock";
  ASSERT_TRUE(control_.beginCycle());
  const CycleEnd end = control_.endCycle(busy);
  EXPECT_FALSE(end.failure);
  EXPECT_FALSE(end.clearGrid);
  EXPECT_TRUE(end.warnings.empty());
  EXPECT_TRUE(timer_.enabled());
  EXPECT_STREQ(control_.runCaption(), "Stop");
  EXPECT_EQ(control_.statusLine(now, RegionalSettings::german()),
            time + " (running: 10 Sek.) - Export cycle skipped: another export holds the lock");

  ASSERT_TRUE(control_.beginCycle());
  control_.endCycle(reportOf(CycleReport::Outcome::Completed));
  EXPECT_EQ(control_.statusLine(now, RegionalSettings::german()), time + " (running: 10 Sek.)");
}

// While a settings file is missing the export stays stopped, whatever the run button is pressed,
// the status line says what is missing, and each new text is told once; the files' return starts
// the export.
TEST_F(RunControlTest, MissingSettingsFileHoldsTheExportUntilReleased) {
  const DateTime now{2024, 1, 15, 9, 5, 7, 0};
  const std::string time = timeText(now, RegionalSettings::german());
  EXPECT_TRUE(control_.holdForSettings("Konfig.ini is missing"));
  EXPECT_FALSE(control_.holdForSettings("Konfig.ini is missing"));
  EXPECT_TRUE(control_.heldForSettings());
  EXPECT_FALSE(timer_.enabled());
  EXPECT_STREQ(control_.runCaption(), "Start");
  control_.toggleExport();
  EXPECT_FALSE(timer_.enabled());
  EXPECT_STREQ(control_.runCaption(), "Start");
  EXPECT_EQ(control_.statusLine(now, RegionalSettings::german()),
            time + " (stopped) - Konfig.ini is missing");

  control_.releaseSettingsHold();
  EXPECT_FALSE(control_.heldForSettings());
  EXPECT_TRUE(timer_.enabled());
  EXPECT_STREQ(control_.runCaption(), "Stop");
  EXPECT_EQ(control_.statusLine(now, RegionalSettings::german()), time + " (running: 10 Sek.)");

  // A cycle that finds a file gone holds the export as well, telling it once.
  CycleReport missing = reportOf(CycleReport::Outcome::Failed);
  missing.settingsMissing = true;
  missing.failure = "Datenbank.ini is missing";
  for (int cycle = 0; cycle < 2; ++cycle) {
    ASSERT_TRUE(control_.beginCycle());
    const CycleEnd end = control_.endCycle(missing);
    EXPECT_FALSE(end.failure);
    EXPECT_EQ(end.warnings, (cycle == 0 ? std::vector<std::string>{"Datenbank.ini is missing"}
                                        : std::vector<std::string>{}));
    EXPECT_FALSE(timer_.enabled());
  }
}

TEST(ProgressStepsTest, ShowsAboutFiveHundredStepsAndEveryPassFromItsStart) {
  ProgressSteps steps;
  std::vector<size_t> shown;
  const auto report = [&](size_t done, size_t total) {
    if (steps.worthShowing(done, total)) shown.push_back(done);
  };
  for (size_t done = 1; done <= 2500; ++done) report(done, 2500);
  // The marks: a new pass that starts below the last value shown.
  for (size_t done : {1000, 2000, 2500}) report(done, 2500);
  report(0, 0);

  // Every fifth row of the walk from the first (1, 6, ..., 2496), its last row, then the marks.
  ASSERT_EQ(shown.size(), 500u + 1u + 3u);
  EXPECT_EQ(shown[1], 6u);
  EXPECT_EQ(shown[499], 2496u);
  EXPECT_EQ(shown[500], 2500u);
  EXPECT_EQ(std::vector<size_t>(shown.end() - 3, shown.end()),
            (std::vector<size_t>{1000, 2000, 2500}));
}

}  // namespace
}  // namespace punchvane
