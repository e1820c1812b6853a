// The parameter dialog on the offscreen platform: its layout, the values it reads from
// Konfig.ini, what "Übernehmen" writes and sets, what "Abbruch" and the close box leave alone,
// the seconds field and the folder chooser.

#include <gtest/gtest.h>

#include "ui/parameter_dialog_fixture.h"

namespace punchvane {
namespace {
// These tests drive the parameter dialog through its widgets and check two results: the bytes of
// Konfig.ini and the interval of the main window's export timer. Showing a dialog loads its fields
// from the file, so Konfig.ini has to be written before openDialog(). Applying writes the entries
// and sets the timer, while cancelling or closing leaves both alone. A closed dialog is freed
// later, which dialogClosedAndFreed() checks by running the pending deletions.
TEST_F(ParameterDialogTest, DialogIsLaidOutAsDesigned) {
  // Built directly and never shown, so the settings are not loaded: the type and path are empty
  // below, and the seconds stand at their minimum of 10 instead of the default of 60.
  ParameterDialog dialog(*mainWindow_->exportTimer, systemPlatform(), mainWindow_.get());

  EXPECT_EQ(dialog.windowTitle().toStdString(), "Form2");
  EXPECT_EQ(dialog.size(), QSize(407, 146));
  EXPECT_EQ(dialog.buttonPanel->geometry(), QRect(0, 0, 407, 29));
  const struct {
    const char* label;
    QWidget* widget;
    QRect place;
  } places[] = {
      {"applyButton", dialog.applyButton, QRect(0, 0, 80, 30)},
      {"cancelButton", dialog.cancelButton, QRect(320, 0, 80, 30)},
      {"typeBox", dialog.typeBox, QRect(84, 38, 300, 23)},
      {"pathEdit", dialog.pathEdit, QRect(84, 69, 284, 23)},
      {"folderButton", dialog.folderButton, QRect(369, 69, 23, 22)},
      {"secondsEdit", dialog.secondsEdit, QRect(84, 100, 84, 23)},
  };
  for (const auto& p : places) EXPECT_EQ(p.widget->geometry(), p.place) << p.label;
  const struct {
    const char* label;
    QLabel* widget;
    QPoint place;
    const char* caption;
  } labels[] = {
      {"typeLabel", dialog.typeLabel, QPoint(7, 41), "Exporttyp"},
      {"pathLabel", dialog.pathLabel, QPoint(8, 72), "Exportpfad"},
      {"intervalLabel", dialog.intervalLabel, QPoint(8, 104), "Intervall"},
      {"secondsLabel", dialog.secondsLabel, QPoint(176, 104), "Sekunden (Standard = 60)"},
  };
  for (const auto& l : labels) {
    EXPECT_EQ(l.widget->pos(), l.place) << l.label;
    EXPECT_EQ(l.widget->text().toStdString(), l.caption) << l.label;
  }
  EXPECT_EQ(dialog.applyButton->text().toStdString(), "Übernehmen");
  EXPECT_EQ(dialog.cancelButton->text().toStdString(), "Abbruch");
  EXPECT_EQ(dialog.applyButton->parentWidget(), dialog.buttonPanel);
  EXPECT_EQ(dialog.cancelButton->parentWidget(), dialog.buttonPanel);

  EXPECT_TRUE(dialog.typeBox->isEditable());
  QStringList items;
  for (int i = 0; i < dialog.typeBox->count(); ++i) items << dialog.typeBox->itemText(i);
  // The order matters to the test that picks a type by its index: index 1 is the second entry.
  EXPECT_EQ(items, QStringList({"Kestrolan", "GBODatacomp", "SAP", "XPlan"}));
  EXPECT_EQ(dialog.typeBox->currentText(), "");
  EXPECT_EQ(dialog.pathEdit->text(), "");
  EXPECT_EQ(dialog.secondsEdit->minimum(), 10);
  EXPECT_EQ(dialog.secondsEdit->maximum(), 360000);
  EXPECT_EQ(dialog.secondsEdit->singleStep(), 1);
  EXPECT_EQ(dialog.secondsEdit->value(), 10);
  EXPECT_EQ(dialog.folderButton->text(), "");
  EXPECT_EQ(dialog.folderButton->icon().pixmap(16, 16).size(), QSize(16, 16));
  // Without a focus policy the button is left out of the tab order.
  EXPECT_EQ(dialog.folderButton->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(dialog.folderDialog->fileMode(), QFileDialog::Directory);
  EXPECT_TRUE(dialog.folderDialog->testOption(QFileDialog::ShowDirsOnly));

  // Qt makes push buttons in a dialog auto-default unless told otherwise, and Enter in a field
  // would then press one of them.
  EXPECT_FALSE(dialog.applyButton->autoDefault() || dialog.applyButton->isDefault());
  EXPECT_FALSE(dialog.cancelButton->autoDefault() || dialog.cancelButton->isDefault());
}

TEST_F(ParameterDialogTest, TabOrderRunsFromTheButtonsToTheFieldsAndSkipsTheChooser) {
  ParameterDialog& dialog = openDialog();
  dialog.activateWindow();
  // Key focus needs an active window; without one focusWidget() could be null, so the test ends
  // here.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  dialog.applyButton->setFocus();
  // The order begins after applyButton, which gets the focus first, and ends with it, so the five
  // Tab presses close the circle.
  const struct {
    const char* label;
    QWidget* widget;
  } order[] = {{"cancelButton", dialog.cancelButton},
               {"typeBox", dialog.typeBox},
               {"pathEdit", dialog.pathEdit},
               {"secondsEdit", dialog.secondsEdit},
               {"applyButton", dialog.applyButton}};
  for (const auto& next : order) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focused = QApplication::focusWidget();
    // The combo box and the seconds field have an inner line edit that may hold the focus in their
    // place, so a descendant counts as well.
    EXPECT_TRUE(focused == next.widget || next.widget->isAncestorOf(focused)) << next.label;
  }
}

// Milliseconds become whole seconds and are then brought into 10 to 360000: 12345 gives 12, 5000
// gives 5 and so 10, and 400000000 gives 400000 and so 360000. Only a missing entry gives 60; zero
// and negative values end at 10.
TEST_F(ParameterDialogTest, ShowReadsTheFieldsFromKonfigIni) {
  const struct {
    const char* label;
    // No value means no file at all, which differs from an empty one.
    std::optional<std::string> konfig;
    const char* type;
    const char* path;
    int seconds;
  } cases[] = {
      {"no Konfig.ini", std::nullopt, "", "", 60},
      {"stored values, remainder dropped", kStoredKonfig, "XPlan", "D:\\Export", 12},
      {"below ten seconds", "[ExportIntervall]\r\nIntervall=5000\r\n", "", "", 10},
      {"zero", "[ExportIntervall]\r\nIntervall=0\r\n", "", "", 10},
      {"negative", "[ExportIntervall]\r\nIntervall=-60000\r\n", "", "", 10},
      {"above the range", "[ExportIntervall]\r\nIntervall=400000000\r\n", "", "", 360000},
      {"path of the type shown, section in capitals",
       "[Exporttyp]\r\nTyp=XPlan\r\n\r\n[Kestrolan]\r\nExportpfad=/k\r\n\r\n[XPLAN]\r\n"
       "Exportpfad=/x\r\n\r\n[EXPORTINTERVALL]\r\nIntervall=30000\r\n",
       "XPlan", "/x", 30},
      {"empty type reads no path", "[Exporttyp]\r\nTyp=\r\n\r\n[Kestrolan]\r\nExportpfad=/k\r\n",
       "", "", 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    writeKonfig(c.konfig);

    ParameterDialog& dialog = openDialog();

    EXPECT_EQ(dialog.typeBox->currentText().toStdString(), c.type);
    EXPECT_EQ(dialog.pathEdit->text().toStdString(), c.path);
    EXPECT_EQ(dialog.secondsEdit->value(), c.seconds);
    // Loading must not write: the file keeps its bytes, and a missing one is not created.
    // readFileBytes() returns "<missing>" for a file that is not there.
    EXPECT_EQ(konfig(), c.konfig.value_or("<missing>"));
    // Deleted here because openDialog() only points dialog_ at the next dialog; this one would
    // otherwise live on as a child of the main window.
    delete dialog_.data();
  }
}

// Applying changes only the entries concerned. The section of the former type stays, a new type's
// section is added at the end, and a type that differs only in letter case uses the section
// already there. With an empty type no path is written.
TEST_F(ParameterDialogTest, ApplyWritesTheThreeEntriesAndSetsTheInterval) {
  const struct {
    const char* label;
    std::optional<std::string> konfig;
    // Runs after the dialog has loaded the file, so it stands for the user's changes on top of the
    // stored values.
    std::function<void(ParameterDialog&)> edit;
    std::string written;
    // In milliseconds, from the whole seconds shown: the stored 12345 is displayed as 12 and so
    // comes back as 12000, even when the field is not touched.
    uint32_t interval;
  } cases[] = {
      {"no Konfig.ini, applied at once", std::nullopt, [](ParameterDialog&) {},
       "[Exporttyp]\r\nTyp=\r\n\r\n[ExportIntervall]\r\nIntervall=60000\r\n", 60000},
      {"new type with path and interval", kStoredKonfig,
       [](ParameterDialog& d) {
         d.typeBox->setEditText("GBODatacomp");
         d.pathEdit->setText("/srv/export");
         d.secondsEdit->setValue(45);
       },
       "[Exporttyp]\r\nTyp=GBODatacomp\r\n\r\n[XPlan]\r\nExportpfad=D:\\Export\r\n\r\n"
       "[ExportIntervall]\r\nIntervall=45000\r\n\r\n[GBODatacomp]\r\nExportpfad=/srv/export\r\n",
       45000},
      {"type chosen from the list keeps the shown path", kStoredKonfig,
       [](ParameterDialog& d) { d.typeBox->setCurrentIndex(1); },
       "[Exporttyp]\r\nTyp=GBODatacomp\r\n\r\n[XPlan]\r\nExportpfad=D:\\Export\r\n\r\n"
       "[ExportIntervall]\r\nIntervall=12000\r\n\r\n[GBODatacomp]\r\nExportpfad=D:\\Export\r\n",
       12000},
      {"type typed in other letter case uses the existing section", kStoredKonfig,
       [](ParameterDialog& d) {
         d.typeBox->setEditText("xplan");
         d.pathEdit->setText("E:\\Neu");
       },
       "[Exporttyp]\r\nTyp=xplan\r\n\r\n[XPlan]\r\nExportpfad=E:\\Neu\r\n\r\n"
       "[ExportIntervall]\r\nIntervall=12000\r\n",
       12000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    writeKonfig(c.konfig);
    // Reset for each case, since the last two both expect 12000 and the second of them would pass
    // on the interval left by the first.
    exportTimer().setInterval(10000);
    ParameterDialog& dialog = openDialog();
    c.edit(dialog);

    QTest::mouseClick(dialog.applyButton, Qt::LeftButton);

    // Compares the whole file, so a lost section, a changed order or other line ends would show up
    // too.
    EXPECT_EQ(konfig(), c.written);
    EXPECT_EQ(exportTimer().interval(), c.interval);
    EXPECT_TRUE(dialogClosedAndFreed());
  }
}

// Applying sets the interval without switching the export on, and an interval equal to the current
// one does not restart the wait in progress, so pressing the button repeatedly cannot put off the
// next cycle.
TEST_F(ParameterDialogTest, ApplyLeavesAStoppedExportStoppedAndAnEqualIntervalWaiting) {
  writeKonfig(kStoredKonfig);
  exportTimer().setInterval(12000);
  mainWindow_->toggleExport();  // Stop
  ParameterDialog& stopped = openDialog();
  stopped.secondsEdit->setValue(30);
  stopped.applyButton->click();
  EXPECT_EQ(exportTimer().interval(), 30000u);
  EXPECT_FALSE(exportTimer().enabled());

  mainWindow_->toggleExport();  // Start
  // Counted after Start, which may begin a wait of its own.
  const int waits = exportTimer().waitsStarted();
  // This dialog reads back the 30000 ms that the first one wrote and applies them unedited, so the
  // timer is given the value it already has.
  openDialog().applyButton->click();
  EXPECT_EQ(exportTimer().interval(), 30000u);
  EXPECT_TRUE(exportTimer().enabled());
  EXPECT_EQ(exportTimer().waitsStarted(), waits);
}

TEST_F(ParameterDialogTest, CancelAndTheCloseBoxWriteNothing) {
  const struct {
    const char* label;
    std::optional<std::string> konfig;
    std::function<void(ParameterDialog&)> close;
  } cases[] = {
      {"Abbruch, stored file", kStoredKonfig,
       [](ParameterDialog& d) { QTest::mouseClick(d.cancelButton, Qt::LeftButton); }},
      {"Abbruch, no file", std::nullopt,
       [](ParameterDialog& d) { QTest::mouseClick(d.cancelButton, Qt::LeftButton); }},
      {"close box", kStoredKonfig, [](ParameterDialog& d) { d.close(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    writeKonfig(c.konfig);
    exportTimer().setInterval(10000);
    // Kept along with the interval, because a restarted wait would not show in the interval
    // itself.
    const int waits = exportTimer().waitsStarted();
    ParameterDialog& dialog = openDialog();
    dialog.typeBox->setEditText("XPlan");
    dialog.pathEdit->setText("/tmp/x");
    // 99 seconds would be stored as 99000 ms, unlike the stored 12345 and the timer's 10000, so a
    // value that slipped through would be seen.
    dialog.secondsEdit->setValue(99);

    c.close(dialog);

    // Where there was no file, cancelling must not create one either.
    EXPECT_EQ(konfig(), c.konfig.value_or("<missing>"));
    EXPECT_EQ(exportTimer().interval(), 10000u);
    EXPECT_EQ(exportTimer().waitsStarted(), waits);
    EXPECT_TRUE(dialogClosedAndFreed());
  }
}

// QDialog by itself rejects on Escape and presses a default button on Enter; here a stray key must
// neither store half-made changes nor discard them.
TEST_F(ParameterDialogTest, EnterAndEscapeNeitherApplyNorCancel) {
  writeKonfig(kStoredKonfig);
  ParameterDialog& dialog = openDialog();
  dialog.pathEdit->setFocus();
  QTest::keyClick(dialog.pathEdit, Qt::Key_Return);
  // Key_Enter is the key on the numeric pad, a different code from Key_Return, so both are tried.
  QTest::keyClick(dialog.secondsEdit, Qt::Key_Enter);
  QTest::keyClick(dialog.pathEdit, Qt::Key_Escape);
  // Sent to the dialog itself as well, in case a field handles Escape before the dialog sees it.
  QTest::keyClick(&dialog, Qt::Key_Escape);

  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(konfig(), kStoredKonfig);
}

}  // namespace
}  // namespace punchvane
