// The main window on the offscreen platform against the harness's server: start-up, the grid over
// the export query, the run control and status line, the export cycle in the window, "Parameter"
// and "Ende".

#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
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

#include "export/regional_settings.h"
#include "ui/parameter_dialog.h"
#include "ui/qt_export_timer.h"
#include "ui/query_table_model.h"
#include "ui/window_test_support.h"

namespace punchvane {
namespace {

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
// Placing a window places its frame; the client area lies off centre by the frame's margins.
constexpr int kFrameTolerance = 8;
const std::vector<std::string> kFieldNames = {"id",         "userid",     "checktime", "checktype",
                                              "verifycode", "SN",         "sensorid",  "WorkCode",
                                              "Reserved",   "badgenumber"};

class MainWindowTest : public test::ProgramDirTest {
 protected:
  ~MainWindowTest() override {
    form_.reset();
    test::freeDeferred();
  }

  MainWindow& makeWindow() {
    form_ = std::make_unique<MainWindow>(clock_);
    return *form_;
  }
  // Creates the window and shows it, which runs startUp.
  MainWindow& startWindow() {
    makeWindow().show();
    return *form_;
  }

  std::string status() const { return form_->statusLine->text().toStdString(); }
  std::string statusAfterTick() {
    form_->refreshStatusLine();
    return status();
  }
  static std::string timeNow() { return timeText(kNow, RegionalSettings::fromLocale()); }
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
};

TEST_F(MainWindowTest, WindowIsLaidOutAsDesigned) {
  useUnreachableDatabase();
  MainWindow& form = makeWindow();
  EXPECT_TRUE(form.exportTimer->enabled());
  EXPECT_EQ(form.exportTimer->interval(), 10000u);
  EXPECT_TRUE(form.statusTimer->isActive());
  EXPECT_EQ(form.statusTimer->interval(), 1000);

  form.show();

  EXPECT_EQ(form.windowTitle().toStdString(), "Kestrolan Punchvane");
  EXPECT_EQ(form.size(), QSize(809, 469));
  EXPECT_EQ(form.buttonPanel->geometry(), QRect(0, 0, 809, 26));
  const struct {
    const char* label;
    QWidget* widget;
    QRect place;
    const char* caption;
  } controls[] = {
      {"parameterButton", form.parameterButton, QRect(0, 0, 75, 26), "Parameter"},
      {"runButton", form.runButton, QRect(74, 0, 75, 26), "Stop"},
      {"logo", form.logo, QRect(400, 2, 120, 20), nullptr},
      // endButton sits on the right edge, versionLabel keeps its distance to it.
      {"endButton", form.endButton, QRect(734, 0, 75, 26), "Ende"},
  };
  for (const auto& c : controls) {
    EXPECT_EQ(c.widget->parentWidget(), form.buttonPanel) << c.label;
    EXPECT_EQ(c.widget->geometry(), c.place) << c.label;
    if (auto* button = qobject_cast<QPushButton*>(c.widget)) {
      EXPECT_EQ(button->text().toStdString(), c.caption) << c.label;
    }
  }
  EXPECT_EQ(form.logo->pixmap().size(), QSize(120, 20));
  EXPECT_EQ(form.versionLabel->text().toStdString(), "V: 1.2");
  EXPECT_EQ(form.versionLabel->pos(), QPoint(691, 5));
  EXPECT_EQ(form.grid->geometry(), QRect(0, 26, 809, 469 - 26 - 23));
  EXPECT_EQ(form.statusBar->geometry(), QRect(0, 469 - 23, 809, 23));
  EXPECT_EQ(form.parameterButton->nextInFocusChain(), form.endButton);
  EXPECT_EQ(form.endButton->nextInFocusChain(), form.runButton);
  const QPoint screenCentre = form.screen()->availableGeometry().center();
  EXPECT_LE((form.geometry().center() - screenCentre).manhattanLength(), kFrameTolerance);

  form.resize(1000, 469);
  EXPECT_EQ(form.endButton->geometry(), QRect(925, 0, 75, 26));
  EXPECT_EQ(form.versionLabel->pos(), QPoint(882, 5));
}

TEST_F(MainWindowTest, StartupAgainstAnUnreachableDatabase) {
  useUnreachableDatabase();
  writeFileBytes(file("fehler.txt"), "Fehler in der Routine onshow: alt\r\nzweite Zeile\r\n");
  writeFileBytes(file("Konfig.ini"), "[ExportIntervall]\r\nIntervall=30000\r\n");
  CapturedReports reports;
  MainWindow& form = makeWindow();
  EXPECT_EQ(status(), "");

  form.show();

  EXPECT_EQ(readFileBytes(file("fehler.txt")),
            std::string("Fehler in der Routine onshow: ") + kConnectFailure + "\r\n");
  EXPECT_TRUE(reports.texts().empty());
  EXPECT_EQ(form.grid->model()->rowCount(), 0);
  EXPECT_EQ(form.grid->model()->columnCount(), 0);
  EXPECT_EQ(caption(), "Stop");
  EXPECT_EQ(statusAfterTick(), timeNow() + " (running: 10 Sek.)");
}

TEST_F(MainWindowTest, CyclesAfterAFailedStartupExportLikeAfterASuccessfulOne) {
  useReachableDatabase();
  writeExportKonfig();
  TestDatabase& db = TestDatabase::instance();
  db.addEmployee(1, "1234");
  db.addEmployee(2, "12345678901234567890");  // too long a badge: its booking fails
  const int first = db.addBooking(1, "2012-11-05 07:00:00", "I");
  const int failed = db.addBooking(2, "2012-11-06 07:00:00", "I", "998");
  const int last = db.addBooking(1, "2012-11-07 07:00:00", "I");
  db.stopServer();
  MainWindow& form = startWindow();
  ASSERT_EQ(readFileBytes(file("fehler.txt")).rfind("Fehler in der Routine onshow: ", 0), 0u);

  db.startServer();
  db.exec("update userinfo set badgenumber = '77' where userid = 2");  // the data is mended
  std::vector<std::string> idsDuringCycle;
  atNextEvents([&] { idsDuringCycle = idsOf(gridRows()); });
  form.runExportCycle();

  // The rows come newest first, as after a successful start-up, and the mended row is exported.
  EXPECT_EQ(idsDuringCycle, (std::vector<std::string>{std::to_string(last), std::to_string(failed),
                                                      std::to_string(first)}));
  EXPECT_EQ(readFileBytes(exportDir() + "/buchungen.txt"),
            "12-11-05 07:00  1234 01 0000000000\r\n"
            "12-11-06 07:00  0077 01 0000000000\r\n"
            "12-11-07 07:00  1234 01 0000000000\r\n");
  for (const int id : {first, failed, last}) EXPECT_EQ(db.marker(id), "999") << id;
}

TEST_F(MainWindowTest, StartupFailureThatCannotBeRecordedIsReported) {
  useUnreachableDatabase();
  // A directory in the place of fehler.txt cannot be replaced by a file.
  std::filesystem::create_directory(file("fehler.txt"));
  CapturedReports reports;

  MainWindow& form = startWindow();

  ASSERT_EQ(reports.texts().size(), 1u);
  EXPECT_EQ(reports.texts()[0], "Unable to create file \"" + programDir() +
                                    "fehler.txt\": Is a directory." + kButtonLines);
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.exportTimer->enabled());
}

TEST_F(MainWindowTest, StartupShowsThePendingBookingsNewestFirst) {
  useReachableDatabase();
  writeFileBytes(file("fehler.txt"), "Fehler in der Routine onshow: alt\r\n");
  const std::vector<std::string> expectedIds = addBookings();

  startWindow();

  const std::vector<std::vector<std::string>> rows = gridRows();
  EXPECT_EQ(gridTitles(), kFieldNames);
  EXPECT_EQ(idsOf(rows), expectedIds);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), (std::vector<std::string>{expectedIds.front(), "1", "2012-11-14 07:30:00",
                                                    "I", "1", "SN0001", "0", "", "", "1234"}));
  EXPECT_EQ(readFileBytes(file("fehler.txt")), "Fehler in der Routine onshow: alt\r\n");
}

TEST_F(MainWindowTest, StartupTakesTheIntervalFromKonfigIni) {
  const struct {
    const char* label;
    std::optional<std::string> konfig;
    uint32_t interval;
    const char* seconds;
    std::string warning;  // shown to the operator; "" for none
  } cases[] = {
      {"no Konfig.ini", std::nullopt, 60000, "60", ""},
      {"stored interval", "[ExportIntervall]\r\nIntervall=30000\r\n", 30000, "30", ""},
      {"section in small letters, remainder dropped", "[exportintervall]\r\nIntervall=1500\r\n",
       1500, "1", ""},
      {"not a number", "[ExportIntervall]\r\nIntervall=30000ms\r\n", 60000, "60",
       "Konfig.ini [ExportIntervall] Intervall=\"30000ms\" is not a number of milliseconds; "
       "export cycles follow every 60000 ms (the default)"},
      {"seconds meant", "[ExportIntervall]\r\nIntervall=60\r\n", 1000, "1",
       "Konfig.ini [ExportIntervall] Intervall=60 is below 1000: the value is in milliseconds, "
       "not seconds; export cycles follow every 1000 ms"},
      {"negative, held at the longest wait", "[ExportIntervall]\r\nIntervall=-1000\r\n",
       static_cast<uint32_t>(INT_MAX), "2147483", ""},
  };
  useReachableDatabase();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(file("Konfig.ini"));
    if (c.konfig) writeFileBytes(file("Konfig.ini"), *c.konfig);

    CapturedReports reports;
    MainWindow& form = startWindow();

    EXPECT_EQ(reports.texts(),
              c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
    EXPECT_EQ(form.exportTimer->interval(), c.interval);
    EXPECT_TRUE(form.exportTimer->enabled());
    EXPECT_EQ(statusAfterTick(), timeNow() + " (running: " + c.seconds + " Sek.)");
    EXPECT_EQ(readFileBytes(file("fehler.txt")), "<missing>");
  }
}

TEST_F(MainWindowTest, GridIsReadOnlyWithMovableColumnsAndARowIndicator) {
  useReachableDatabase();
  addBookings();
  MainWindow& form = startWindow();
  QTableView* grid = form.grid;
  const QModelIndex cell = grid->model()->index(1, 1);

  EXPECT_FALSE(grid->model()->flags(cell).testFlag(Qt::ItemIsEditable));
  EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
  grid->edit(cell);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
  QTest::keyClicks(grid, "999");
  EXPECT_TRUE(grid->findChildren<QLineEdit*>().isEmpty());
  EXPECT_FALSE(grid->model()->setData(cell, "999"));
  EXPECT_EQ(grid->model()->index(1, 1).data().toString(), "2");

  EXPECT_TRUE(grid->horizontalHeader()->sectionsMovable());
  EXPECT_EQ(grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
  EXPECT_TRUE(grid->verticalHeader()->isVisibleTo(&form));
  grid->setCurrentIndex(grid->model()->index(2, 0));
  EXPECT_EQ(grid->model()->headerData(2, Qt::Vertical).toString(), QString::fromUtf8("\u25B8"));
  EXPECT_EQ(grid->model()->headerData(1, Qt::Vertical).toString(), "");
}

TEST_F(MainWindowTest, RunControlStopsAndStartsTheExport) {
  useUnreachableDatabase();
  MainWindow& form = startWindow();
  EXPECT_EQ(caption(), "Stop");
  EXPECT_EQ(statusAfterTick(), timeNow() + " (running: 10 Sek.)");

  QTest::mouseClick(form.runButton, Qt::LeftButton);
  EXPECT_EQ(caption(), "Start");
  EXPECT_FALSE(form.exportTimer->enabled());
  EXPECT_EQ(statusAfterTick(), timeNow() + " (stopped)");

  const int waits = form.exportTimer->waitsStarted();
  QTest::mouseClick(form.runButton, Qt::LeftButton);
  EXPECT_EQ(caption(), "Stop");
  EXPECT_TRUE(form.exportTimer->enabled());
  EXPECT_EQ(form.exportTimer->waitsStarted(), waits + 1);
  EXPECT_EQ(statusAfterTick(), timeNow() + " (running: 10 Sek.)");
}

TEST_F(MainWindowTest, RefusedReexportRequestIsReportedWhileTheExportGoesOn) {
  useReachableDatabase();
  writeExportKonfig();
  addBookings();
  writeFileBytes(file("Restoredaten.ini"), "[1]\r\nbis=2012-11-30 00:00:00\r\n");
  MainWindow& form = startWindow();
  CapturedReports reports;

  form.runExportCycle();

  ASSERT_EQ(reports.texts().size(), 1u);
  EXPECT_EQ(reports.texts()[0], "Re-export request \"" + file("Restoredaten.ini") +
                                    "\" refused: [1] von is missing or empty; it was moved to \"" +
                                    file("Restoredaten.abgelehnt.ini") + "\"." + kButtonLines);
  EXPECT_TRUE(form.exportTimer->enabled());
  EXPECT_EQ(caption(), "Stop");
  EXPECT_NE(readFileBytes(exportDir() + "/buchungen.txt"), "<missing>");
}

TEST_F(MainWindowTest, FailedCycleIsReportedAndLeavesTheExportStopped) {
  useUnreachableDatabase();
  MainWindow& form = startWindow();
  CapturedReports reports;

  form.runExportCycle();

  ASSERT_EQ(reports.texts().size(), 1u);
  EXPECT_EQ(reports.titles()[0], "Punchvane");
  EXPECT_EQ(reports.texts()[0], std::string(kConnectFailure) + "." + kButtonLines);
  EXPECT_EQ(caption(), "Start");
  EXPECT_FALSE(form.exportTimer->enabled());
  EXPECT_EQ(statusAfterTick(), timeNow() + " (stopped)");
  EXPECT_FALSE(form.progressBar->isVisible());

  // The button offers what one press does: start the export again.
  form.toggleExport();
  EXPECT_EQ(caption(), "Stop");
  EXPECT_EQ(statusAfterTick(), timeNow() + " (running: 10 Sek.)");
}

TEST_F(MainWindowTest, AnotherExporterAtWorkIsReportedAsAFailedCycle) {
  useReachableDatabase();
  writeExportKonfig();
  TestDatabase& db = TestDatabase::instance();
  db.addEmployee(1, "1234");
  const int id = db.addBooking(1, "2012-11-05 07:03:09", "I");
  MainWindow& form = startWindow();
  CapturedReports reports;

  // Another exporter holds the database's lock (the harness's connection stands in for it).
  db.exec("do get_lock('punchvane:icdat', 0)");
  form.runExportCycle();
  db.exec("do release_lock('punchvane:icdat')");

  ASSERT_EQ(reports.texts().size(), 1u);
  const std::string& text = reports.texts()[0];
  EXPECT_EQ(text.rfind("Export cycle skipped: another export holds the lock \"punchvane:icdat\" "
                       "of database icdat on the server (server connection ",
                       0),
            0u)
      << text;
  const std::string ending =
      std::string(
          " and did not release it within 5 s; nothing was written and no row was marked.") +
      kButtonLines;
  EXPECT_EQ(text.substr(text.size() - std::min(text.size(), ending.size())), ending) << text;
  EXPECT_EQ(db.marker(id), "0");
  EXPECT_EQ(test::listDir(exportDir()), std::vector<std::string>{});
  EXPECT_EQ(caption(), "Start");
  EXPECT_FALSE(form.exportTimer->enabled());
}

TEST_F(MainWindowTest, FileFailureInACycleIsReportedWithAFullStop) {
  useReachableDatabase();
  const std::string missing = file("no-such-dir");
  writeFileBytes(
      file("Konfig.ini"),
      "[Exporttyp]\r\nTyp=Kestrolan\r\n\r\n[Kestrolan]\r\nExportpfad=" + missing + "\r\n");
  TestDatabase::instance().addEmployee(1, "1234");
  const int id = TestDatabase::instance().addBooking(1, "2012-11-05 07:03:09", "I");
  MainWindow& form = startWindow();
  CapturedReports reports;

  form.runExportCycle();

  // Which file of the export directory is written first is the file stage's business.
  ASSERT_EQ(reports.texts().size(), 1u);
  const std::string& text = reports.texts()[0];
  EXPECT_EQ(text.rfind("Unable to create file \"" + missing + "/", 0), 0u) << text;
  const std::string ending =
      std::string(
          "\": No such file or directory (export directory from Konfig.ini [Kestrolan] "
          "Exportpfad).") +
      kButtonLines;
  EXPECT_EQ(text.substr(text.size() - std::min(text.size(), ending.size())), ending) << text;
  EXPECT_EQ(TestDatabase::instance().marker(id), "0");
  EXPECT_FALSE(form.exportTimer->enabled());
}

TEST_F(MainWindowTest, GridAndProgressFollowTheCycle) {
  useReachableDatabase();
  writeExportKonfig();
  std::vector<std::string> pendingIds = addBookings();
  const std::string early = pendingIds.back();
  pendingIds.pop_back();  // the filter of the cycle leaves out the booking before the cut-off
  MainWindow& form = startWindow();
  ASSERT_EQ(gridRows().size(), pendingIds.size() + 1);

  std::vector<std::string> idsDuringCycle;
  std::vector<std::string> titlesDuringCycle;
  atNextEvents([&] {
    idsDuringCycle = idsOf(gridRows());
    titlesDuringCycle = gridTitles();
  });
  int largestProgress = -1;
  int progressMaximum = -1;
  QTimer progressWatch;
  QObject::connect(&progressWatch, &QTimer::timeout, &progressWatch, [&] {
    if (!form.progressBar->isVisible()) return;
    largestProgress = std::max(largestProgress, form.progressBar->value());
    progressMaximum = form.progressBar->maximum();
  });
  progressWatch.start(0);

  form.runExportCycle();
  progressWatch.stop();

  EXPECT_EQ(idsDuringCycle, pendingIds);
  EXPECT_EQ(titlesDuringCycle, kFieldNames);
  EXPECT_EQ(largestProgress, static_cast<int>(pendingIds.size()));
  // The server leaves out the booking before the cut-off: the bar counts the rows to export.
  EXPECT_EQ(progressMaximum, static_cast<int>(pendingIds.size()));
  EXPECT_FALSE(form.progressBar->isVisible());
  EXPECT_EQ(form.grid->model()->rowCount(), 0);
  EXPECT_EQ(form.grid->model()->columnCount(), 0);
  EXPECT_TRUE(form.exportTimer->enabled());
  for (const std::string& id : pendingIds) {
    EXPECT_EQ(TestDatabase::instance().marker(std::stoi(id)), "999") << id;
  }
  EXPECT_EQ(TestDatabase::instance().marker(std::stoi(early)), "0");
}

TEST_F(MainWindowTest, ProgressBarRunsAgainWhileTheRowsAreMarked) {
  useReachableDatabase();
  writeExportKonfig();
  TestDatabase::instance().addEmployee(1, "1234");
  TestDatabase::instance().exec(
      "insert into checkinout (userid, checktime, checktype, sensorid) select 1, "
      "'2013-01-01 00:00:00' + interval seq minute, 'I', '0' from seq_1_to_2500");
  MainWindow& form = startWindow();
  std::vector<int> values;  // the bar's values as the window shows them, changes only
  QTimer progressWatch;
  QObject::connect(&progressWatch, &QTimer::timeout, &progressWatch, [&] {
    if (!form.progressBar->isVisible()) return;
    if (values.empty() || values.back() != form.progressBar->value()) {
      values.push_back(form.progressBar->value());
    }
  });
  progressWatch.start(0);

  form.runExportCycle();
  progressWatch.stop();

  // The walk ends at 2500; the marks (1000 rows a statement) start the bar again from 1000.
  const auto walkEnd = std::find(values.begin(), values.end(), 2500);
  ASSERT_NE(walkEnd, values.end());
  EXPECT_NE(std::find(walkEnd, values.end(), 1000), values.end());
  EXPECT_NE(std::find(walkEnd, values.end(), 2000), values.end());
}

TEST_F(MainWindowTest, StopPressedDuringACycleHoldsOnlyUntilItEnds) {
  useReachableDatabase();
  writeExportKonfig();
  addBookings();
  MainWindow& form = startWindow();
  std::string captionDuring;
  std::string statusDuring;
  atNextEvents([&] {
    QTest::mouseClick(form.runButton, Qt::LeftButton);
    captionDuring = caption();
    statusDuring = statusAfterTick();
  });

  form.runExportCycle();

  EXPECT_EQ(captionDuring, "Start");
  EXPECT_EQ(statusDuring, timeNow() + " (stopped)");
  EXPECT_EQ(caption(), "Start");
  EXPECT_TRUE(form.exportTimer->enabled());
  EXPECT_EQ(statusAfterTick(), timeNow() + " (running: 60 Sek.)");

  const int waits = form.exportTimer->waitsStarted();
  form.toggleExport();
  EXPECT_EQ(caption(), "Stop");
  EXPECT_TRUE(form.exportTimer->enabled());
  EXPECT_EQ(form.exportTimer->waitsStarted(), waits);
}

TEST_F(MainWindowTest, EndePressedDuringACycleEndsTheProgramAfterTheCycle) {
  useReachableDatabase();
  writeExportKonfig();
  std::vector<std::string> pendingIds = addBookings();
  pendingIds.pop_back();
  MainWindow& form = startWindow();
  // Both run from the event loop in this order; the second while the cycle processes messages.
  atNextEvents([&] { form.runExportCycle(); });
  atNextEvents([&] { QTest::mouseClick(form.endButton, Qt::LeftButton); });
  bool stillRunning = false;
  QTimer safety;
  safety.setSingleShot(true);
  QObject::connect(&safety, &QTimer::timeout, &safety, [&] {
    stillRunning = true;
    QCoreApplication::quit();
  });
  safety.start(60000);

  const int exitCode = QApplication::exec();

  EXPECT_FALSE(stillRunning);
  EXPECT_EQ(exitCode, 0);
  EXPECT_FALSE(form.isVisible());
  for (const std::string& id : pendingIds) {
    EXPECT_EQ(TestDatabase::instance().marker(std::stoi(id)), "999") << id;
  }
  EXPECT_NE(readFileBytes(exportDir() + "/buchungen.txt"), "<missing>");
}

TEST_F(MainWindowTest, ParameterOpensAFreshDialogCentredOnTheWindowEachTime) {
  useUnreachableDatabase();
  MainWindow& form = startWindow();
  for (const char* type : {"SAP", "XPlan"}) {
    SCOPED_TRACE(type);
    writeFileBytes(file("Konfig.ini"), std::string("[Exporttyp]\r\nTyp=") + type + "\r\n");
    QPointer<ParameterDialog> dialog;
    std::string shownType;
    bool modal = false;
    QPoint offset;
    whenModalShown([&](QWidget* window) {
      dialog = qobject_cast<ParameterDialog*>(window);
      ASSERT_NE(dialog, nullptr);
      modal = dialog->isModal() && form.parameterDialog() == dialog.data() &&
              dialog->parentWidget() == &form;
      shownType = dialog->typeBox->currentText().toStdString();
      offset = dialog->geometry().center() - form.geometry().center();
      dialog->cancelButton->click();
    });

    form.openParameterDialog();

    EXPECT_TRUE(modal);
    EXPECT_EQ(shownType, type);
    EXPECT_LE(offset.manhattanLength(), kFrameTolerance);
    test::freeDeferred();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(form.parameterDialog(), nullptr);
  }
}

}  // namespace
}  // namespace punchvane
