// The main window's logic with a view that only records what it is asked to draw: the start-up
// while the settings files are missing, the run button, a cycle's start and end, the status line
// and the end of the program. The Qt window's tests (tests/ui) and the Win32 window's under Wine
// (tests/windows/window_test.sh) show the same through the real controls.

#include "window/main_window_presenter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "db/connection_settings.h"
#include "export/export_files.h"
#include "export/settings_files.h"
#include "settings/program_dir.h"
#include "support/temp_dir.h"
#include "window/error_report.h"

namespace punchvane {

namespace {

// Drives MainWindowPresenter through its public calls and reads the effects in three places: the
// ordered list of view calls, the texts given to the error report hook, and the timer's state. The
// view does no work of its own, so startCycle only leaves an entry, and a test plays the end of a
// cycle by passing a report to finishCycle. The call lists are compared whole, so an added, lost
// or swapped view call fails a test.
class RecordingView final : public WindowView {
 public:
  void showRows(std::shared_ptr<const FetchedRows> rows) override {
    calls.push_back(rows ? "showRows" : "showRows(none)");
  }
  void setRunCaption(const char* caption) override {
    calls.push_back(std::string("setRunCaption(") + caption + ")");
  }
  void setStatusText(const std::string& text) override {
    status = text;
    calls.push_back("setStatusText");
  }
  void hideProgress() override { calls.push_back("hideProgress"); }
  void startCycle() override { calls.push_back("startCycle"); }
  void showParameterDialog() override { calls.push_back("showParameterDialog"); }
  void closeWindow() override { calls.push_back("closeWindow"); }
  void cycleEndShown() override { calls.push_back("cycleEndShown"); }

  std::vector<std::string> calls;
  std::string status;
};

class FakeTimer final : public ExportTimer {
 public:
  bool enabled() const override { return enabled_; }
  void setEnabled(bool on) override { enabled_ = on; }
  uint32_t interval() const override { return interval_; }
  void setInterval(uint32_t milliseconds) override { interval_ = milliseconds; }

 private:
  bool enabled_ = true;
  uint32_t interval_ = 10000;
};

// Takes every report and warning, answering OK.
class CapturedReports {
 public:
  // The lambda holds this, so the object must stay in place while the hook is set; the deleted
  // copy operations see to that. Returning true is the answer OK.
  CapturedReports() {
    previous_ = setErrorReportHook([this](const std::string&, const std::string& text) {
      texts.push_back(text);
      return true;
    });
  }
  // Putting the previous hook back lets these objects nest: one made inside a loop takes the
  // reports of its pass, then the fixture's takes them again.
  ~CapturedReports() { setErrorReportHook(previous_); }
  CapturedReports(const CapturedReports&) = delete;
  CapturedReports& operator=(const CapturedReports&) = delete;

  std::vector<std::string> texts;

 private:
  ErrorReportHook previous_;
};

CycleReport reportOf(CycleReport::Outcome outcome, std::string failure = {}) {
  CycleReport report;
  report.outcome = outcome;
  report.failure = std::move(failure);
  return report;
}

class MainWindowPresenterTest : public ::testing::Test {
 protected:
  // Compares only the end, because the line also carries the time from the system clock. The size
  // is checked first, since the subtraction would wrap around for a status shorter than tail.
  bool statusEndsWith(const std::string& tail) const {
    const std::string& status = view_.status;
    return status.size() >= tail.size() &&
           status.compare(status.size() - tail.size(), tail.size(), tail) == 0;
  }

  test::TempDir dir_;
  test::ScopedProgramDir programDir_{dir_.str()};
  CapturedReports reports_;
  RecordingView view_;
  FakeTimer timer_;
  AttendanceDatabase database_{ConnectionSettings{}, systemPlatform(), systemConnectionProbes()};
  SystemClock clock_{systemPlatform()};
  // Declared last because it is given the members above: they are built before it and destroyed
  // after it.
  MainWindowPresenter presenter_{view_,  timer_,           database_,
                                 clock_, systemPlatform(), systemConnectionProbes()};
};

TEST_F(MainWindowPresenterTest, MissingSettingsFilesHoldTheExportAndAreToldOnce) {
  presenter_.startUp();

  // The new temporary directory holds no settings files, so there is a text to dereference.
  const std::string missing = *missingSettingsFiles(programDir(), systemPlatform());
  EXPECT_EQ(view_.calls, std::vector<std::string>{"setRunCaption(Start)"});
  EXPECT_EQ(reports_.texts, std::vector<std::string>{missing});
  EXPECT_EQ(test::readFileBytes(dir_.file("fehler.txt")),
            std::string(kStartupFailurePrefix) + missing + "\r\n");
  // FakeTimer starts switched on, so this shows that startUp switched it off.
  EXPECT_FALSE(timer_.enabled());

  // Each second looks again; while they stay missing the operator is not told again.
  view_.calls.clear();
  presenter_.refreshStatusLine();
  presenter_.refreshStatusLine();
  EXPECT_EQ(view_.calls, (std::vector<std::string>{"setStatusText", "setStatusText"}));
  EXPECT_EQ(reports_.texts.size(), 1u);
  EXPECT_TRUE(statusEndsWith("(stopped) - " + missing)) << view_.status;

  // The run button cannot start an export that waits for its settings.
  presenter_.toggleExport();
  EXPECT_FALSE(timer_.enabled());
  EXPECT_STREQ(presenter_.runCaption(), "Start");
}

TEST_F(MainWindowPresenterTest, RunButtonSwitchesTheExportAndTheStatusLineFollows) {
  // Without startUp no hold is in force, so the line says running although the settings files are
  // missing here too. The 10 Sek. are the timer's 10000 milliseconds.
  presenter_.refreshStatusLine();
  EXPECT_TRUE(statusEndsWith("(running: 10 Sek.)")) << view_.status;

  presenter_.toggleExport();
  presenter_.refreshStatusLine();
  EXPECT_TRUE(statusEndsWith("(stopped)")) << view_.status;
  presenter_.toggleExport();

  EXPECT_EQ(view_.calls, (std::vector<std::string>{"setStatusText", "setRunCaption(Start)",
                                                   "setStatusText", "setRunCaption(Stop)"}));
  EXPECT_TRUE(timer_.enabled());
}

TEST_F(MainWindowPresenterTest, CycleEndsAsItsReportSays) {
  const struct {
    const char* label;
    CycleReport report;
    std::vector<std::string> calls;  // after startCycle
    std::vector<std::string> reports;
    // The timer is off while a cycle runs, so true means that finishCycle switched it on again.
    bool timerOn;
  } cases[] = {
      {"completed",
       reportOf(CycleReport::Outcome::Completed),
       {"showRows(none)", "hideProgress", "setRunCaption(Stop)", "cycleEndShown"},
       {},
       true},
      {"failed",
       reportOf(CycleReport::Outcome::Failed, "Lost connection"),
       {"hideProgress", "setRunCaption(Start)", "cycleEndShown"},
       {errorReportText("Lost connection")},
       false},
  };
  // Every case gets its own view, timer, reports and presenter, so the failed case does not begin
  // with what the completed one left behind. Only the database, the clock and the program
  // directory are shared.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingView view;
    FakeTimer timer;
    CapturedReports reports;
    MainWindowPresenter presenter(view, timer, database_, clock_, systemPlatform(),
                                  systemConnectionProbes());

    presenter.runExportCycle();
    presenter.runExportCycle();  // a tick while it runs starts nothing
    EXPECT_TRUE(presenter.cycleRunning());
    EXPECT_FALSE(timer.enabled());
    presenter.finishCycle(c.report);

    // One startCycle for two runExportCycle calls. After it, a completed cycle clears the rows,
    // while a failed one leaves them in place and offers Start.
    std::vector<std::string> expected{"startCycle"};
    expected.insert(expected.end(), c.calls.begin(), c.calls.end());
    EXPECT_EQ(view.calls, expected);
    EXPECT_EQ(reports.texts, c.reports);
    EXPECT_EQ(timer.enabled(), c.timerOn);
    EXPECT_FALSE(presenter.cycleRunning());
  }
}

TEST_F(MainWindowPresenterTest, EndWaitsForTheCycleThatRuns) {
  presenter_.runExportCycle();
  presenter_.endProgram();
  EXPECT_FALSE(presenter_.requestEnd());
  presenter_.runExportCycle();  // none begins once the end is asked

  presenter_.finishCycle(reportOf(CycleReport::Outcome::Completed));

  // The first closeWindow comes from endProgram while the cycle still runs, the second from
  // finishCycle once the end of the cycle is shown. The runExportCycle between them leaves no
  // second startCycle.
  EXPECT_EQ(view_.calls,
            (std::vector<std::string>{"startCycle", "closeWindow", "showRows(none)", "hideProgress",
                                      "setRunCaption(Stop)", "cycleEndShown", "closeWindow"}));
  // The same question was answered with false above; with the cycle finished, nothing holds the
  // end back.
  EXPECT_TRUE(presenter_.requestEnd());
}

TEST_F(MainWindowPresenterTest, ParameterButtonOpensTheDialog) {
  presenter_.openParameterDialog();
  EXPECT_EQ(view_.calls, std::vector<std::string>{"showParameterDialog"});
}

}  // namespace
}  // namespace punchvane
