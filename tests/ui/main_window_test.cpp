// The main window on the offscreen platform against the harness's server: layout, start-up, the
// grid over the pending bookings, the run control and status line, "Parameter".

#include <gtest/gtest.h>

#include "ui/main_window_fixture.h"

namespace punchvane {
namespace {

// These tests build a main window on a program directory and a test server that they prepare
// first, because showing the window runs its start-up, which reads Konfig.ini and fills the grid.
// They then compare what an operator would meet: widget texts, grid rows, message boxes,
// fehler.txt and the markers of the bookings. The clock is fixed, so status lines can be compared
// as whole strings, and statusAfterTick() refreshes the line directly instead of waiting for the
// status timer. Tests that need no rows point the window at an unreachable database. Export cycles
// run only where a test calls runCycle(), which waits for the window to show the cycle's end.
TEST_F(MainWindowTest, WindowIsLaidOutAsDesigned) {
  useUnreachableDatabase();
  MainWindow& form = makeWindow();
  // Read before show(), so these are the values the constructor sets; the 10000 ms also stay in
  // force when start-up fails before it takes an interval.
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
    // The cast yields null for the logo, which is no button, so its null caption is never
    // compared.
    if (auto* button = qobject_cast<QPushButton*>(c.widget)) {
      EXPECT_EQ(button->text().toStdString(), c.caption) << c.label;
    }
  }
  EXPECT_EQ(form.logo->pixmap().size(), QSize(120, 20));
  EXPECT_EQ(form.versionLabel->text().toStdString(), "V: 1.2");
  EXPECT_EQ(form.versionLabel->pos(), QPoint(691, 5));
  // The grid gets the height that the panel and the status bar leave: 469 - 26 - 23 = 420.
  EXPECT_EQ(form.grid->geometry(), QRect(0, 26, 809, 469 - 26 - 23));
  EXPECT_EQ(form.statusBar->geometry(), QRect(0, 469 - 23, 809, 23));
  // The focus chain differs from the order on screen: it goes from Parameter to Ende and only then
  // to the run button, though that one sits right beside Parameter.
  EXPECT_EQ(form.parameterButton->nextInFocusChain(), form.endButton);
  EXPECT_EQ(form.endButton->nextInFocusChain(), form.runButton);
  const QPoint screenCentre = form.screen()->availableGeometry().center();
  // manhattanLength() adds both offsets, so the tolerance covers the horizontal and vertical
  // deviation together.
  EXPECT_LE((form.geometry().center() - screenCentre).manhattanLength(), kFrameTolerance);

  // The window grows by 191 pixels, and both right-hand controls must move by just that: the
  // button from 734 to 925, the label from 691 to 882.
  form.resize(1000, 469);
  EXPECT_EQ(form.endButton->geometry(), QRect(925, 0, 75, 26));
  EXPECT_EQ(form.versionLabel->pos(), QPoint(882, 5));
}

// A failed connection at start-up is recorded in fehler.txt without a box and leaves the export
// running. Konfig.ini asks for 30000 ms here, yet the status line shows 10 seconds: the failure
// comes before the interval is taken.
TEST_F(MainWindowTest, StartupAgainstAnUnreachableDatabase) {
  useUnreachableDatabase();
  // Two old lines, so that the comparison below shows the new message replacing the whole file and
  // not being appended to it.
  writeFileBytes(file("fehler.txt"), "Fehler in der Routine onshow: alt\r\nzweite Zeile\r\n");
  writeFileBytes(file("Konfig.ini"), "[ExportIntervall]\r\nIntervall=30000\r\n");
  CapturedReports reports;
  // Created without showing, so that the status line can be seen empty before start-up has run.
  MainWindow& form = makeWindow();
  EXPECT_EQ(status(), "");

  form.show();

  EXPECT_EQ(readFileBytes(file("fehler.txt")),
            std::string("Fehler in der Routine onshow: ") + kConnectFailure + "\r\n");
  EXPECT_TRUE(reports.texts().empty());
  EXPECT_EQ(form.grid->model()->rowCount(), 0);
  // No columns either: without a query result the model has no field names to offer.
  EXPECT_EQ(form.grid->model()->columnCount(), 0);
  EXPECT_EQ(caption(), "Stop");
  EXPECT_EQ(statusAfterTick(), timeNow() + " (running: 10 Sek.)");
}

// Without Konfig.ini the window reads nothing: it says so once in a box, in fehler.txt and in
// its status line, keeps its export stopped (Start does not start it), and goes on by itself once
// the file is there.
TEST_F(MainWindowTest, MissingSettingsFileKeepsTheExportStoppedUntilItIsWritten) {
  // The database is reachable and holds a pending booking, so an empty grid and an unchanged
  // marker can come only from the missing file.
  useReachableDatabase();
  std::filesystem::remove(file("Konfig.ini"));
  TestDatabase& db = TestDatabase::instance();
  db.addEmployee(1, "1234");
  const int id = db.addBooking(1, "2012-11-05 07:03:09", "I");
  const std::string missing = "Konfig.ini is missing in \"" + dir_.str() +
                              "/\": no booking is read, exported or marked without it. Write it "
                              "there, or name the folder that holds it with --dir.";
  // Set up before the window is shown, since the box appears during show().
  CapturedReports reports;
  MainWindow& form = startWindow();

  EXPECT_EQ(reports.texts(), std::vector<std::string>{missing});
  EXPECT_EQ(readFileBytes(file("fehler.txt")), "Fehler in der Routine onshow: " + missing + "\r\n");
  EXPECT_EQ(form.grid->model()->rowCount(), 0);
  EXPECT_EQ(caption(), "Start");
  EXPECT_FALSE(form.exportTimer->enabled());
  // The click tries to start the export, but the window stays stopped and opens no second box, as
  // the count of one below confirms.
  form.runButton->click();
  EXPECT_EQ(caption(), "Start");
  EXPECT_EQ(statusAfterTick(), timeNow() + " (stopped) - " + missing);
  EXPECT_EQ(reports.texts().size(), 1u);
  EXPECT_EQ(db.marker(id), "0");

  writeExportKonfig();
  // The refresh is what notices the new file, so it has to come before the checks of caption,
  // timer and grid. The file names no interval, hence the default of 60 seconds.
  EXPECT_EQ(statusAfterTick(), timeNow() + " (running: 60 Sek.)");
  EXPECT_EQ(caption(), "Stop");
  EXPECT_TRUE(form.exportTimer->enabled());
  EXPECT_EQ(form.grid->model()->rowCount(), 1);
  runCycle();
  EXPECT_EQ(db.marker(id), "999");
  // Still the one box from start-up: neither the recovery nor the cycle reported anything.
  EXPECT_EQ(reports.texts().size(), 1u);
}

// A start-up that fails must leave nothing behind that changes later cycles: the first cycle that
// reaches the server fills the grid in the usual order and exports every pending row.
TEST_F(MainWindowTest, CyclesAfterAFailedStartupExportLikeAfterASuccessfulOne) {
  useReachableDatabase();
  writeExportKonfig();
  TestDatabase& db = TestDatabase::instance();
  db.addEmployee(1, "1234");
  db.addEmployee(2, "12345678901234567890");  // too long a badge: its booking fails
  const int first = db.addBooking(1, "2012-11-05 07:00:00", "I");
  // The marker 998 does not take a row out of the pending ones: the row is shown and exported
  // below like those added without a marker.
  const int failed = db.addBooking(2, "2012-11-06 07:00:00", "I", "998");
  const int last = db.addBooking(1, "2012-11-07 07:00:00", "I");
  // The rows are added first because the server has to be down when the window starts.
  db.stopServer();
  startWindow();
  // rfind with position 0 tests only whether the file begins with this text; what follows the
  // prefix is left open.
  ASSERT_EQ(readFileBytes(file("fehler.txt")).rfind("Fehler in der Routine onshow: ", 0), 0u);

  db.startServer();
  db.exec("update userinfo set badgenumber = '77' where userid = 2");  // the data is mended
  // Connected before the cycle starts, or its model reset would be missed. The reference is to a
  // fixture member that fills up while the cycle runs, so it is compared afterwards; a single
  // entry means the rows were loaded once.
  const auto& gridDuringCycle = recordGridDuringCycles();
  runCycle();

  // The rows come newest first, as after a successful start-up, and the mended row is exported.
  EXPECT_EQ(gridDuringCycle,
            (std::vector<std::vector<std::string>>{
                {std::to_string(last), std::to_string(failed), std::to_string(first)}}));
  // The file runs oldest first, the reverse of the grid, and the badge 77 is padded to four
  // digits, 0077.
  EXPECT_EQ(readFileBytes(exportDir() + "/buchungen.txt"),
            "12-11-05 07:00  1234 01 0000000000\r\n"
            "12-11-06 07:00  0077 01 0000000000\r\n"
            "12-11-07 07:00  1234 01 0000000000\r\n");
  for (const int id : {first, failed, last}) EXPECT_EQ(db.marker(id), "999") << id;
}

// When fehler.txt cannot take the message, a box reports the failed write instead, and the window
// still opens with its export timer enabled.
TEST_F(MainWindowTest, StartupFailureThatCannotBeRecordedIsReported) {
  useUnreachableDatabase();
  // A directory in the place of fehler.txt cannot be replaced by a file.
  std::filesystem::create_directory(file("fehler.txt"));
  CapturedReports reports;

  MainWindow& form = startWindow();

  // An assertion, because the next check reads element 0.
  ASSERT_EQ(reports.texts().size(), 1u);
  EXPECT_EQ(reports.texts()[0], "Unable to create file \"" + programDir() +
                                    "fehler.txt\": Is a directory." + kButtonLines);
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.exportTimer->enabled());
}

TEST_F(MainWindowTest, StartupShowsThePendingBookingsNewestFirst) {
  useReachableDatabase();
  writeFileBytes(file("fehler.txt"), "Fehler in der Routine onshow: alt\r\n");
  // Added before the window starts, since start-up reads them. The list holds 15 ids, 14 from
  // November and the October one last; the booking marked 999 and the one without an employee are
  // missing from it and must be missing from the grid.
  const std::vector<std::string> expectedIds = addBookings();

  startWindow();

  const std::vector<std::vector<std::string>> rows = gridRows();
  EXPECT_EQ(gridTitles(), kFieldNames);
  EXPECT_EQ(idsOf(rows), expectedIds);
  // Stops the test here, because front() on an empty vector is undefined.
  ASSERT_FALSE(rows.empty());
  // The newest row is day 14, booked for employee 1 + 14 % 2 = 1, whose badge is 1234; the badge
  // comes from the employee's record and stands in the last column.
  EXPECT_EQ(rows.front(), (std::vector<std::string>{expectedIds.front(), "1", "2012-11-14 07:30:00",
                                                    "I", "1", "SN0001", "0", "", "", "1234"}));
  // A successful start-up leaves an older fehler.txt as it was.
  EXPECT_EQ(readFileBytes(file("fehler.txt")), "Fehler in der Routine onshow: alt\r\n");
}

// The session's latin1 is the server's Windows-1252: "ü" is the byte FC and "€" the byte 80.
TEST_F(MainWindowTest, GridShowsTheValuesAsWindows1252Text) {
  useReachableDatabase();
  TestDatabase& db = TestDatabase::instance();
  db.addEmployee(1, "1234");
  const int id = db.addBooking(1, "2012-11-05 07:00:00", "I");
  // The _latin1 introducer makes the server take the hex digits as bytes in that character set: 53
  // FC 64 20 80 is S, ü, d, a space and €.
  db.exec("update checkinout set SN = _latin1 x'53FC642080' where id = " + std::to_string(id));
  db.exec("update userinfo set badgenumber = _latin1 x'E4DF' where userid = 1");

  startWindow();

  // "Süd €" and "äß" as UTF-8, as the grid hands them to the view.
  const std::string sn = std::string("S\xC3\xBC") + "d \xE2\x82\xAC";
  // This literal needs no split, as a backslash or the end follows each escape. In the one above,
  // the d after \xBC would be read as another hex digit.
  const std::string badge = "\xC3\xA4\xC3\x9F";
  EXPECT_EQ(gridRows(),
            (std::vector<std::vector<std::string>>{{std::to_string(id), "1", "2012-11-05 07:00:00",
                                                    "I", "1", sn, "0", "", "", badge}}));
}

// A missing, unreadable, zero or negative entry gives the default of 60000 ms, while a positive
// one below 1000 is raised to 1000. Bad values also bring one box, but no entry in fehler.txt.
TEST_F(MainWindowTest, StartupTakesTheIntervalFromKonfigIni) {
  const struct {
    const char* label;
    std::optional<std::string> konfig;
    uint32_t interval;
    // Whole seconds with the remainder dropped: 1500 ms show as 1, though the timer keeps the full
    // 1500.
    const char* seconds;
    std::string warning;  // shown to the operator; "" for none
  } cases[] = {
      {"empty Konfig.ini", "", 60000, "60", ""},
      {"stored interval", "[ExportIntervall]\r\nIntervall=30000\r\n", 30000, "30", ""},
      {"section in small letters, remainder dropped", "[exportintervall]\r\nIntervall=1500\r\n",
       1500, "1", ""},
      {"not a number", "[ExportIntervall]\r\nIntervall=30000ms\r\n", 60000, "60",
       "Konfig.ini [ExportIntervall] Intervall=\"30000ms\" is not a number of milliseconds; "
       "export cycles follow every 60000 ms (the default)"},
      {"seconds meant", "[ExportIntervall]\r\nIntervall=60\r\n", 1000, "1",
       "Konfig.ini [ExportIntervall] Intervall=60 is below 1000: the value is in milliseconds, "
       "not seconds; export cycles follow every 1000 ms"},
      {"negative", "[ExportIntervall]\r\nIntervall=-1000\r\n", 60000, "60",
       "Konfig.ini [ExportIntervall] Intervall=-1000 is no positive number of milliseconds; "
       "export cycles follow every 60000 ms"},
      {"zero", "[ExportIntervall]\r\nIntervall=0\r\n", 60000, "60",
       "Konfig.ini [ExportIntervall] Intervall=0 is no positive number of milliseconds; export "
       "cycles follow every 60000 ms"},
  };
  // Reachable, because start-up takes the interval only once it has connected.
  useReachableDatabase();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(file("Konfig.ini"));
    if (c.konfig) writeFileBytes(file("Konfig.ini"), *c.konfig);

    CapturedReports reports;
    // The new window is built before the one of the previous case is destroyed, as the fixture
    // assigns it to the same pointer.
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
  // Row 1 is the second newest booking, day 13, and column 1 its userid: 1 + 13 % 2 = 2, the value
  // expected after the attempts to edit.
  const QModelIndex cell = grid->model()->index(1, 1);

  EXPECT_FALSE(grid->model()->flags(cell).testFlag(Qt::ItemIsEditable));
  EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
  // Three ways to start an editor: a direct call, which the edit triggers do not govern, a double
  // click and typing. An editor opened by one of them would appear as a QLineEdit below the grid.
  grid->edit(cell);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
  QTest::keyClicks(grid, "999");
  EXPECT_TRUE(grid->findChildren<QLineEdit*>().isEmpty());
  EXPECT_FALSE(grid->model()->setData(cell, "999"));
  EXPECT_EQ(grid->model()->index(1, 1).data().toString(), "2");

  EXPECT_TRUE(grid->horizontalHeader()->sectionsMovable());
  EXPECT_EQ(grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
  EXPECT_TRUE(grid->verticalHeader()->isVisibleTo(&form));
  // The row indicator follows the view's current index, though the model supplies it as the
  // vertical header text: row 2 gets the triangle, row 1 stays blank.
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

  // Taken after the stop, so the increase by one is the wait that Start begins.
  const int waits = form.exportTimer->waitsStarted();
  QTest::mouseClick(form.runButton, Qt::LeftButton);
  EXPECT_EQ(caption(), "Stop");
  EXPECT_TRUE(form.exportTimer->enabled());
  EXPECT_EQ(form.exportTimer->waitsStarted(), waits + 1);
  EXPECT_EQ(statusAfterTick(), timeNow() + " (running: 10 Sek.)");
}

TEST_F(MainWindowTest, ParameterOpensAFreshDialogCentredOnTheWindowEachTime) {
  useUnreachableDatabase();
  MainWindow& form = startWindow();
  for (const char* type : {"SAP", "XPlan"}) {
    SCOPED_TRACE(type);
    // The file changes between the two openings, so showing the new type proves that the second
    // dialog read it afresh.
    writeFileBytes(file("Konfig.ini"), std::string("[Exporttyp]\r\nTyp=") + type + "\r\n");
    QPointer<ParameterDialog> dialog;
    std::string shownType;
    bool modal = false;
    QPoint offset;
    // Registered before the dialog opens, because openParameterDialog() returns only after the
    // dialog has closed. The values are gathered here while it is still up and checked afterwards.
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
    // The closed dialog is deleted later, not at once, so pending deletions must run before the
    // pointers are checked for null.
    test::freeDeferred();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(form.parameterDialog(), nullptr);
  }
}

}  // namespace
}  // namespace punchvane
