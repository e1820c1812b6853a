// Export cycles in the main window, each on the window's thread for cycles: failures reported,
// the grid and the progress bar following the cycle; Stop, Parameter, Ende and further requests
// to run while one runs.

#include <gtest/gtest.h>

#include "ui/main_window_fixture.h"

namespace punchvane {
namespace {

TEST_F(MainWindowTest, RefusedReexportRequestIsReportedWhileTheExportGoesOn) {
  useReachableDatabase();
  writeExportKonfig();
  addBookings();
  writeFileBytes(file("Restoredaten.ini"), "[1]\r\nbis=2012-11-30 00:00:00\r\n");
  MainWindow& form = startWindow();
  CapturedReports reports;

  runCycle();

  ASSERT_EQ(reports.texts().size(), 1u);
  EXPECT_EQ(reports.texts()[0], "Re-export request \"" + file("Restoredaten.ini") +
                                    "\" refused: [1] von is missing or empty; it was moved to \"" +
                                    file("Restoredaten.abgelehnt.ini") + "\"." + kButtonLines);
  EXPECT_TRUE(form.exportTimer->enabled());
  EXPECT_EQ(caption(), "Stop");
  EXPECT_NE(readFileBytes(exportDir() + "/buchungen.txt"), "<missing>");
}

// A setting that sends buchungen.txt elsewhere than meant is shown with the first cycle that meets
// it, as a warning that holds up nothing; mended and then made again, it is shown again.
TEST_F(MainWindowTest, SettingThatSendsTheFileElsewhereIsShownOnceWhileItStays) {
  useReachableDatabase();
  std::filesystem::create_directories(exportDir());
  const std::string typeChanged =
      "[Exporttyp]\r\nTyp=XPlan\r\n\r\n[Kestrolan]\r\nExportpfad=" + exportDir() + "\r\n";
  const std::string warning = "Konfig.ini: [XPlan] has no Exportpfad, but [Kestrolan] has one (\"" +
                              exportDir() + "\"); buchungen.txt goes to the program directory \"" +
                              programDir() + "\"";
  writeFileBytes(file("Konfig.ini"), typeChanged);
  TestDatabase::instance().addEmployee(1, "1234");
  TestDatabase::instance().addBooking(1, "2012-11-05 07:03:09", "I");
  MainWindow& form = startWindow();
  CapturedReports reports;

  runCycle();
  runCycle();

  EXPECT_EQ(reports.texts(), std::vector<std::string>{warning});
  EXPECT_EQ(readFileBytes(file("buchungen.txt")), "2012-11-05 07:03  1234 1\r\n");
  EXPECT_TRUE(form.exportTimer->enabled());
  EXPECT_EQ(caption(), "Stop");

  writeExportKonfig();
  runCycle();
  writeFileBytes(file("Konfig.ini"), typeChanged);
  runCycle();
  EXPECT_EQ(reports.texts(), (std::vector<std::string>{warning, warning}));
}

TEST_F(MainWindowTest, FailedCycleIsReportedAndLeavesTheExportStopped) {
  useUnreachableDatabase();
  MainWindow& form = startWindow();
  CapturedReports reports;

  runCycle();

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

// Another exporter at work (the service beside the window) is no failure: no error box, the
// export keeps running, and the status line names the holder until a cycle gets through.
TEST_F(MainWindowTest, AnotherExporterAtWorkIsShownInTheStatusLineAndTheExportGoesOn) {
  useReachableDatabase();
  writeExportKonfig();
  TestDatabase& db = TestDatabase::instance();
  db.addEmployee(1, "1234");
  const int id = db.addBooking(1, "2012-11-05 07:03:09", "I");
  MainWindow& form = startWindow();
  CapturedReports reports;

  // Another exporter holds the database's lock (the harness's connection stands in for it).
  db.exec("do get_lock('punchvane:icdat', 0)");
  runCycle();
  db.exec("do release_lock('punchvane:icdat')");

  EXPECT_EQ(reports.texts(), std::vector<std::string>{});
  const std::string status = statusAfterTick();
  const std::string head = timeNow() +
                           " (running: 60 Sek.) - Export cycle skipped: another export holds the "
                           "lock \"punchvane:icdat\" of database icdat on the server (server "
                           "connection ";
  EXPECT_EQ(status.rfind(head, 0), 0u) << status;
  const std::string ending =
      " and did not release it within 5 s; nothing was written and no row was marked.";
  EXPECT_EQ(status.substr(status.size() - std::min(status.size(), ending.size())), ending)
      << status;
  EXPECT_EQ(db.marker(id), "0");
  EXPECT_EQ(test::listDir(exportDir()), std::vector<std::string>{});
  EXPECT_EQ(caption(), "Stop");
  EXPECT_TRUE(form.exportTimer->enabled());

  // The next tick gets the lock and exports.
  runCycle();
  EXPECT_EQ(db.marker(id), "999");
  EXPECT_EQ(statusAfterTick(), timeNow() + " (running: 60 Sek.)");
  EXPECT_EQ(reports.texts(), std::vector<std::string>{});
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

  runCycle();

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

  const auto& gridDuringCycle = recordGridDuringCycles();
  int largestProgress = -1;
  int progressMaximum = -1;
  QObject::connect(form.progressBar, &QProgressBar::valueChanged, &form, [&](int value) {
    largestProgress = std::max(largestProgress, value);
    progressMaximum = form.progressBar->maximum();
  });

  runCycle();

  EXPECT_EQ(gridDuringCycle, std::vector<std::vector<std::string>>{pendingIds});
  EXPECT_EQ(titlesDuringCycles_, std::vector<std::vector<std::string>>{kFieldNames});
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
  QObject::connect(form.progressBar, &QProgressBar::valueChanged, &form,
                   [&](int value) { values.push_back(value); });

  runCycle();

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
  holdBookings();
  form.runExportCycle();
  ASSERT_TRUE(cycleWaitsOnBookings());

  QTest::mouseClick(form.runButton, Qt::LeftButton);
  EXPECT_EQ(caption(), "Start");
  EXPECT_EQ(statusAfterTick(), timeNow() + " (stopped)");
  finishHeldCycle();

  EXPECT_EQ(caption(), "Start");
  EXPECT_TRUE(form.exportTimer->enabled());
  EXPECT_EQ(statusAfterTick(), timeNow() + " (running: 60 Sek.)");

  const int waits = form.exportTimer->waitsStarted();
  form.toggleExport();
  EXPECT_EQ(caption(), "Stop");
  EXPECT_TRUE(form.exportTimer->enabled());
  EXPECT_EQ(form.exportTimer->waitsStarted(), waits);
}

// Ticks of the timer (on again after Stop and Start) and further requests while a cycle runs
// start nothing: the rows go out once.
TEST_F(MainWindowTest, NoSecondCycleBeginsWhileOneRuns) {
  useReachableDatabase();
  writeExportKonfig();
  TestDatabase& db = TestDatabase::instance();
  db.addEmployee(1, "1234");
  const int id = db.addBooking(1, "2012-11-05 07:03:09", "I");
  MainWindow& form = startWindow();
  QSignalSpy begun(&form, &MainWindow::cycleBegun);
  holdBookings();
  form.runExportCycle();
  ASSERT_TRUE(cycleWaitsOnBookings());

  form.runExportCycle();
  form.toggleExport();
  form.toggleExport();
  EXPECT_TRUE(form.exportTimer->enabled());
  emit form.exportTimer->timeout();
  EXPECT_TRUE(form.cycleRunning());
  finishHeldCycle();

  EXPECT_EQ(begun.count(), 1);
  EXPECT_FALSE(form.cycleRunning());
  EXPECT_EQ(db.marker(id), "999");
  EXPECT_EQ(readFileBytes(exportDir() + "/buchungen.txt"),
            "12-11-05 07:03  1234 01 0000000000\r\n");
}

// The dialog opens while the cycle goes on; that cycle ends with the settings it read, the next
// one takes the applied ones.
TEST_F(MainWindowTest, ParameterDuringACycleLeavesItRunningAndTheNextCycleUsesTheNewSettings) {
  useReachableDatabase();
  writeExportKonfig();
  const std::string newExportDir = file("new export");
  std::filesystem::create_directories(newExportDir);
  TestDatabase& db = TestDatabase::instance();
  db.addEmployee(1, "1234");
  const int first = db.addBooking(1, "2012-11-05 07:03:09", "I");
  MainWindow& form = startWindow();
  holdBookings();
  form.runExportCycle();
  ASSERT_TRUE(cycleWaitsOnBookings());

  bool runningWhileOpen = false;
  whenModalShown([&](QWidget* window) {
    auto* dialog = qobject_cast<ParameterDialog*>(window);
    ASSERT_NE(dialog, nullptr);
    runningWhileOpen = form.cycleRunning();
    dialog->pathEdit->setText(QString::fromStdString(newExportDir));
    dialog->secondsEdit->setValue(30);
    dialog->applyButton->click();
  });
  form.openParameterDialog();

  EXPECT_TRUE(runningWhileOpen);
  EXPECT_TRUE(form.cycleRunning());
  EXPECT_EQ(form.exportTimer->interval(), 30000u);
  finishHeldCycle();
  EXPECT_EQ(db.marker(first), "999");
  EXPECT_EQ(readFileBytes(exportDir() + "/buchungen.txt"),
            "12-11-05 07:03  1234 01 0000000000\r\n");
  EXPECT_EQ(readFileBytes(newExportDir + "/buchungen.txt"), "<missing>");
  EXPECT_EQ(statusAfterTick(), timeNow() + " (running: 30 Sek.)");

  const int next = db.addBooking(1, "2012-11-06 07:30:00", "I");
  runCycle();
  EXPECT_EQ(db.marker(next), "999");
  EXPECT_EQ(readFileBytes(newExportDir + "/buchungen.txt"),
            "12-11-06 07:30  1234 01 0000000000\r\n");
  EXPECT_EQ(readFileBytes(exportDir() + "/buchungen.txt"),
            "12-11-05 07:03  1234 01 0000000000\r\n");
}

// Ende while a cycle runs: the window stays until the cycle has written its file and marked its
// rows, then closes, and the program ends.
TEST_F(MainWindowTest, EndePressedDuringACycleEndsTheProgramAfterTheCycle) {
  useReachableDatabase();
  writeExportKonfig();
  std::vector<std::string> pendingIds = addBookings();
  pendingIds.pop_back();
  MainWindow& form = startWindow();
  holdBookings();
  form.runExportCycle();
  ASSERT_TRUE(cycleWaitsOnBookings());

  QTest::mouseClick(form.endButton, Qt::LeftButton);
  EXPECT_TRUE(form.isVisible());
  atNextEvents([&] { releaseBookings(); });
  bool stillRunning = false;
  QTimer safety;
  safety.setSingleShot(true);
  QObject::connect(&safety, &QTimer::timeout, &safety, [&] {
    stillRunning = true;
    QCoreApplication::quit();
  });
  safety.start(kCycleWait);

  const int exitCode = QApplication::exec();

  EXPECT_FALSE(stillRunning);
  EXPECT_EQ(exitCode, 0);
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(form.cycleRunning());
  expectDelivered(pendingIds);
}

// A window destroyed while its cycle runs (the program leaving its event loop) waits for it.
TEST_F(MainWindowTest, WindowDestroyedDuringACycleWaitsForItsEnd) {
  useReachableDatabase();
  writeExportKonfig();
  std::vector<std::string> pendingIds = addBookings();
  pendingIds.pop_back();
  MainWindow& form = startWindow();
  holdBookings();
  form.runExportCycle();
  ASSERT_TRUE(cycleWaitsOnBookings());

  releaseBookings();
  form_.reset();

  expectDelivered(pendingIds);
}

}  // namespace
}  // namespace punchvane
