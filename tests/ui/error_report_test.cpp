// The general error report: the message box the operator sees, OK and Cancel, and the
// guard around event handlers.

#include "ui/error_report.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/window_test_support.h"

namespace punchvane {
namespace {

using test::CapturedReports;
using test::whenModalShown;

// Checks the error report from both ends: reportError() showing a real modal box that a callback
// answers, and runGuarded() turning an exception from an event handler into a report. The first
// two tests register their callback before reporting, because the call does not return until the
// box is answered. The last one captures the reports instead and drives the event loop itself.
constexpr const char* kButtonLines =
    "\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.";

TEST(ErrorReportTest, MessageBoxShowsTheFailureAndOkReturns) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString title;
  QString text;
  QMessageBox::StandardButtons buttons;
  whenModalShown([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    icon = box->icon();
    title = box->windowTitle();
    text = box->text();
    buttons = box->standardButtons();
    // Clicked last, after the box's contents are copied out, since the click ends the box and lets
    // reportError() return.
    box->button(QMessageBox::Ok)->click();
  });

  reportError(std::runtime_error("Unable to open file \"/p/Konfig.ini\""));

  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_EQ(title.toStdString(), "Punchvane");
  // The exception's text has no full stop; the report adds one before the button lines.
  EXPECT_EQ(text.toStdString(),
            std::string("Unable to open file \"/p/Konfig.ini\".") + kButtonLines);
  EXPECT_EQ(buttons, QMessageBox::Ok | QMessageBox::Cancel);
}

TEST(ErrorReportTest, CancelInTheMessageBoxEndsTheProgramAtOnce) {
  // The statement runs in a child process, so ending the program does not end the test binary.
  // Should reportError() return, exit(0) gives a code other than the expected 1 and the test
  // fails.
  EXPECT_EXIT(
      {
        whenModalShown([](QWidget* modal) {
          qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Cancel)->click();
        });
        reportError(std::runtime_error("boom"));
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "");
}

TEST(ErrorReportTest, GuardReportsOnlyFailuresAndLetsTheEventLoopGoOn) {
  CapturedReports reports;
  std::vector<std::string> ran;
  // Handlers run from the event loop, as the window's handlers do: a failure must not leave the
  // handler, and the events after it are still processed.
  QTimer::singleShot(0, [&] {
    runGuarded([&] {
      ran.push_back("failing");
      throw std::runtime_error("Unable to create file \"/x/timer.log\"");
    });
  });
  QTimer::singleShot(0, [&] { runGuarded([&] { ran.push_back("succeeding"); }); });
  QTimer::singleShot(0, [&] { ran.push_back("later event"); });
  // Stops once all three entries are in, or after 100 passes, so a lost handler fails the
  // comparison below instead of hanging the test.
  for (int i = 0; i < 100 && ran.size() < 3; ++i) QCoreApplication::processEvents();

  EXPECT_EQ(ran, (std::vector<std::string>{"failing", "succeeding", "later event"}));
  // Three handlers ran but only the throwing one reports. ASSERT stops here on a wrong count,
  // before index 0 is read.
  ASSERT_EQ(reports.texts().size(), 1u);
  EXPECT_EQ(reports.titles()[0], "Punchvane");
  EXPECT_EQ(reports.texts()[0],
            std::string("Unable to create file \"/x/timer.log\".") + kButtonLines);
}

}  // namespace
}  // namespace punchvane
