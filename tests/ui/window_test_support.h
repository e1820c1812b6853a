// Helpers shared by the window tests: a program directory of their own, captured error reports,
// a fixed clock and a way to act inside a modal window's loop.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "settings/program_dir.h"
#include "support/temp_dir.h"
#include "support/test_database.h"
#include "ui/error_report.h"
#include "util/date_time.h"

namespace punchvane::test {

// The Qt window's boxes for every report a test does not capture, as the program installs them.
inline const bool kQtErrorReportBoxesInstalled = (useQtErrorReportBoxes(), true);

// The connection failure's text when the server cannot be reached.
inline constexpr const char* kConnectFailure =
    "MySQL50Connection1 : Server connect failed. (127.0.0.1:1: Connection refused)";

// A fresh program directory per test, set as programDir; the previous one comes back afterwards.
class ProgramDirTest : public ::testing::Test {
 protected:
  // Both settings files, without which no window reads a row: an empty Konfig.ini (every
  // setting its default) and a Datenbank.ini pointing at a port where nothing listens.
  ProgramDirTest() {
    writeFileBytes(file("Konfig.ini"), "");
    useUnreachableDatabase();
  }

  std::string file(const std::string& name) const { return dir_.file(name); }

  // Datenbank.ini pointing at the harness's server, whose tables are emptied.
  void useReachableDatabase() {
    TestDatabase::instance().reset();
    writeDatabasePort(TestDatabase::instance().port());
  }
  // Datenbank.ini pointing at a port where nothing listens.
  void useUnreachableDatabase() { writeDatabasePort(1); }

  TempDir dir_;
  ScopedProgramDir programDir_{dir_.str()};

 private:
  void writeDatabasePort(int port) {
    writeFileBytes(file("Datenbank.ini"),
                   "[Datenbank]\r\nHostName=127.0.0.1\r\nPort=" + std::to_string(port) + "\r\n");
  }
};

// Captures every general error report while it lives, answering each with OK.
class CapturedReports {
 public:
  CapturedReports()
      : previous_(setErrorReportHook([this](const std::string& title, const std::string& text) {
          titles_.push_back(title);
          texts_.push_back(text);
          return true;
        })) {}
  ~CapturedReports() { setErrorReportHook(previous_); }
  CapturedReports(const CapturedReports&) = delete;
  CapturedReports& operator=(const CapturedReports&) = delete;

  const std::vector<std::string>& titles() const { return titles_; }
  const std::vector<std::string>& texts() const { return texts_; }

 private:
  ErrorReportHook previous_;
  std::vector<std::string> titles_;
  std::vector<std::string> texts_;
};

// Runs `action` with the modal window as soon as one is shown, from inside its modal loop. The
// action must close the window, or the loop never returns.
inline void whenModalShown(std::function<void(QWidget*)> action) {
  auto* poll = new QTimer(qApp);
  poll->setInterval(0);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, action = std::move(action)] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    action(modal);
  });
  poll->start();
}

// Runs `action` once, at the next point where pending events are processed.
inline void atNextEvents(std::function<void()> action) {
  QTimer::singleShot(0, qApp, std::move(action));
}

// Frees the widgets whose deletion is pending.
inline void freeDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace punchvane::test
