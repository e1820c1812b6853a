// Export cycles in the main window: failures reported, the grid and the progress bar
// following the cycle, Stop and Ende pressed while it runs.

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

  form.runExportCycle();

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

  form.runExportCycle();
  form.runExportCycle();

  EXPECT_EQ(reports.texts(), std::vector<std::string>{warning});
  EXPECT_EQ(readFileBytes(file("buchungen.txt")), "2012-11-05 07:03  1234 1\r\n");
  EXPECT_TRUE(form.exportTimer->enabled());
  EXPECT_EQ(caption(), "Stop");

  writeExportKonfig();
  form.runExportCycle();
  writeFileBytes(file("Konfig.ini"), typeChanged);
  form.runExportCycle();
  EXPECT_EQ(reports.texts(), (std::vector<std::string>{warning, warning}));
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

}  // namespace
}  // namespace punchvane
