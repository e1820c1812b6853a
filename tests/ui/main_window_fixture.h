// The main window tests' fixture: a window on the offscreen platform against the harness's
// server, with a fixed clock, and helpers that read its grid.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <climits>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/mark_journal.h"
#include "export/regional_settings.h"
#include "ui/main_window.h"
#include "ui/parameter_dialog.h"
#include "ui/qt_export_timer.h"
#include "ui/row_table_model.h"
#include "ui/window_test_support.h"

namespace punchvane {

using test::atNextEvents;
using test::CapturedReports;
using test::FixedClock;
using test::kConnectFailure;
using test::readFileBytes;
using test::TestDatabase;
using test::whenModalShown;
using test::writeFileBytes;

constexpr DateTime kNow{2024, 1, 15, 9, 5, 7, 0};
constexpr const char* kButtonLines =
    "\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.";
// The longest a test waits for a cycle or a condition before it gives up on it: a bound for a
// window that hangs, not a timing under test.
constexpr int kCycleWait = 120000;
// Placing a window places its frame; the client area lies off centre by the frame's margins.
constexpr int kFrameTolerance = 8;
const std::vector<std::string> kFieldNames = {"id",         "userid",     "checktime", "checktype",
                                              "verifycode", "SN",         "sensorid",  "WorkCode",
                                              "Reserved",   "badgenumber"};

class MainWindowTest : public test::ProgramDirTest {
 protected:
  ~MainWindowTest() override {
    // A window waits for its cycle as it goes, and a held cycle never ends.
    releaseBookings();
    form_.reset();
    test::freeDeferred();
  }

  MainWindow& makeWindow() {
    form_ = std::make_unique<MainWindow>(clock_, systemPlatform(), systemConnectionProbes());
    return *form_;
  }
  // Creates the window and shows it, which runs startUp.
  MainWindow& startWindow() {
    makeWindow().show();
    return *form_;
  }

  // Runs one export cycle on the window's thread for cycles and waits until the window has shown
  // its end.
  void runCycle() {
    QSignalSpy finished(form_.get(), &MainWindow::cycleFinished);
    form_->runExportCycle();
    ASSERT_TRUE(finished.wait(kCycleWait));
  }

  // Holds every cycle at its first write to checkinout (the proof that its rows may be marked),
  // after it has read the settings and taken the exporters' lock, until releaseBookings().
  void holdBookings() {
    TestDatabase::instance().exec("lock tables checkinout read");
    bookingsHeld_ = true;
  }
  void releaseBookings() {
    if (!bookingsHeld_) return;
    bookingsHeld_ = false;
    TestDatabase::instance().exec("unlock tables");
  }
  // Waits until a cycle waits on the held bookings.
  static bool cycleWaitsOnBookings() {
    return QTest::qWaitFor(
        [] {
          return TestDatabase::instance().scalar(
                     "select count(*) from information_schema.processlist "
                     "where state = 'Waiting for table metadata lock'") != "0";
        },
        kCycleWait);
  }
  // Releases the held cycle and waits until the window has shown its end.
  void finishHeldCycle() {
    QSignalSpy finished(form_.get(), &MainWindow::cycleFinished);
    releaseBookings();
    ASSERT_TRUE(finished.wait(kCycleWait));
  }
  // The rows of `ids` each marked exported and delivered in one line of buchungen.txt, and no
  // marks left for a later cycle.
  void expectDelivered(const std::vector<std::string>& ids) const {
    for (const std::string& id : ids) {
      EXPECT_EQ(TestDatabase::instance().marker(std::stoi(id)), "999") << id;
    }
    const std::string delivered = readFileBytes(exportDir() + "/buchungen.txt");
    EXPECT_EQ(static_cast<size_t>(std::count(delivered.begin(), delivered.end(), '\n')),
              ids.size());
    EXPECT_FALSE(std::filesystem::exists(markJournalPath()));
  }

  // Records the ids of the rows the grid shows while a cycle runs, each time it shows new ones.
  std::vector<std::vector<std::string>>& recordGridDuringCycles() {
    QObject::connect(form_->gridModel, &QAbstractItemModel::modelReset, form_.get(), [this] {
      if (form_->cycleRunning() && form_->gridModel->rowCount() > 0) {
        gridDuringCycles_.push_back(idsOf(gridRows()));
        titlesDuringCycles_.push_back(gridTitles());
      }
    });
    return gridDuringCycles_;
  }

  std::string status() const { return form_->statusLine->text().toStdString(); }
  std::string statusAfterTick() {
    form_->refreshStatusLine();
    return status();
  }
  static std::string timeNow() {
    return timeText(kNow, RegionalSettings::fromLocale(systemPlatform()));
  }
  std::string caption() const { return form_->runButton->text().toStdString(); }

  std::string exportDir() const { return file("export"); }
  // Konfig.ini for Kestrolan into exportDir(), without an interval.
  void writeExportKonfig() {
    std::filesystem::create_directories(exportDir());
    writeFileBytes(
        file("Konfig.ini"),
        "[Exporttyp]\r\nTyp=Kestrolan\r\n\r\n[Kestrolan]\r\nExportpfad=" + exportDir() + "\r\n");
  }

  // Every row the grid can show, fetched as a view scrolling to the end would fetch them.
  std::vector<std::vector<std::string>> gridRows() const {
    QAbstractItemModel* model = form_->grid->model();
    while (model->canFetchMore({})) model->fetchMore({});
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < model->rowCount(); ++r) {
      std::vector<std::string> row;
      for (int c = 0; c < model->columnCount(); ++c) {
        row.push_back(model->index(r, c).data().toString().toStdString());
      }
      rows.push_back(row);
    }
    return rows;
  }
  std::vector<std::string> gridTitles() const {
    QAbstractItemModel* model = form_->grid->model();
    std::vector<std::string> titles;
    for (int c = 0; c < model->columnCount(); ++c) {
      titles.push_back(model->headerData(c, Qt::Horizontal).toString().toStdString());
    }
    return titles;
  }
  static std::vector<std::string> idsOf(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::string> ids;
    for (const auto& row : rows) ids.push_back(row.at(0));
    return ids;
  }

  // Pending bookings of two employees on 14 days after the cut-off, and one before it; returns
  // their ids newest first. Besides them, an exported booking and one without an employee.
  std::vector<std::string> addBookings() {
    TestDatabase& db = TestDatabase::instance();
    db.addEmployee(1, "1234");
    db.addEmployee(2, "77");
    const int early = db.addBooking(1, "2012-10-20 07:00:00", "I");
    std::vector<std::string> newestFirst;
    for (int day = 1; day <= 14; ++day) {
      const std::string date = (day < 10 ? "2012-11-0" : "2012-11-") + std::to_string(day);
      newestFirst.insert(newestFirst.begin(),
                         std::to_string(db.addBooking(1 + day % 2, date + " 07:30:00", "I")));
    }
    db.addBooking(1, "2012-11-20 16:00:00", "O", "999");
    db.addBooking(9, "2012-11-21 16:00:00", "O");
    newestFirst.push_back(std::to_string(early));
    return newestFirst;
  }

  FixedClock clock_{kNow};
  std::unique_ptr<MainWindow> form_;
  bool bookingsHeld_ = false;
  std::vector<std::vector<std::string>> gridDuringCycles_;
  std::vector<std::vector<std::string>> titlesDuringCycles_;
};
}  // namespace punchvane
