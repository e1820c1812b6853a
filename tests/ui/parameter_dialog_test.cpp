// The parameter dialog on the offscreen platform: its layout, the values it reads from
// Konfig.ini, what "Übernehmen" writes and sets, what "Abbruch" and the close box leave alone,
// the seconds field and the folder chooser.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/F_Konfig.h"
#include "ui/U_Main.h"
#include "ui/qt_export_timer.h"
#include "ui/window_test_support.h"

namespace punchvane {
namespace {

using test::CapturedReports;
using test::readFileBytes;
using test::whenModalShown;
using test::writeFileBytes;

constexpr const char* kButtonLines =
    "\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.";
const std::string kStoredKonfig =
    "[Exporttyp]\r\nTyp=SAP\r\n\r\n[SAP]\r\nExportpfad=D:\\Export\r\n\r\n"
    "[ExportIntervall]\r\nIntervall=12345\r\n";

class ParameterDialogTest : public test::ProgramDirTest {
 protected:
  ParameterDialogTest() {
    // The dialog sets the export timer of the main window; this one is never shown, so it never
    // connects.
    useUnreachableDatabase();
    mainWindow_ = std::make_unique<TForm1>();
  }
  ~ParameterDialogTest() override {
    delete dialog_.data();
    test::freeDeferred();
  }

  // A new dialog on the main window, shown (not modally), which runs its FormShow.
  TForm2& openDialog() {
    dialog_ = new TForm2(mainWindow_.get());
    dialog_->show();
    return *dialog_;
  }
  bool dialogClosedAndFreed() {
    const bool hidden = dialog_.isNull() || !dialog_->isVisible();
    test::freeDeferred();
    return hidden && dialog_.isNull();
  }
  void writeKonfig(const std::optional<std::string>& bytes) {
    std::filesystem::remove(file("Konfig.ini"));
    if (bytes) writeFileBytes(file("Konfig.ini"), *bytes);
  }
  std::string konfig() const { return readFileBytes(file("Konfig.ini")); }
  QtExportTimer& exportTimer() { return *mainWindow_->Timer1; }

  std::unique_ptr<TForm1> mainWindow_;
  QPointer<TForm2> dialog_;
};

TEST_F(ParameterDialogTest, DialogIsLaidOutAsDesigned) {
  TForm2 dialog(mainWindow_.get());

  EXPECT_EQ(dialog.windowTitle().toStdString(), "Form2");
  EXPECT_EQ(dialog.size(), QSize(407, 146));
  EXPECT_EQ(dialog.Panel1->geometry(), QRect(0, 0, 407, 29));
  const struct {
    const char* label;
    QWidget* widget;
    QRect place;
  } places[] = {
      {"BitBtn1", dialog.BitBtn1, QRect(0, 0, 80, 30)},
      {"BitBtn2", dialog.BitBtn2, QRect(320, 0, 80, 30)},
      {"ComboBox1", dialog.ComboBox1, QRect(84, 38, 300, 23)},
      {"Edit1", dialog.Edit1, QRect(84, 69, 284, 23)},
      {"SpeedButton1", dialog.SpeedButton1, QRect(369, 69, 23, 22)},
      {"SpinEdit1", dialog.SpinEdit1, QRect(84, 100, 84, 23)},
  };
  for (const auto& p : places) EXPECT_EQ(p.widget->geometry(), p.place) << p.label;
  const struct {
    const char* label;
    QLabel* widget;
    QPoint place;
    const char* caption;
  } labels[] = {
      {"Label1", dialog.Label1, QPoint(7, 41), "Exporttyp"},
      {"Label2", dialog.Label2, QPoint(8, 72), "Exportpfad"},
      {"Label3", dialog.Label3, QPoint(8, 104), "Intervall"},
      {"Label4", dialog.Label4, QPoint(176, 104), "Sekunden (Standard = 60)"},
  };
  for (const auto& l : labels) {
    EXPECT_EQ(l.widget->pos(), l.place) << l.label;
    EXPECT_EQ(l.widget->text().toStdString(), l.caption) << l.label;
  }
  EXPECT_EQ(dialog.BitBtn1->text().toStdString(), "Übernehmen");
  EXPECT_EQ(dialog.BitBtn2->text().toStdString(), "Abbruch");
  EXPECT_EQ(dialog.BitBtn1->parentWidget(), dialog.Panel1);
  EXPECT_EQ(dialog.BitBtn2->parentWidget(), dialog.Panel1);

  EXPECT_TRUE(dialog.ComboBox1->isEditable());
  QStringList items;
  for (int i = 0; i < dialog.ComboBox1->count(); ++i) items << dialog.ComboBox1->itemText(i);
  EXPECT_EQ(items, QStringList({"Kestrolan", "GBODatacomp", "SAP", "XPlan"}));
  EXPECT_EQ(dialog.ComboBox1->currentText(), "");
  EXPECT_EQ(dialog.Edit1->text(), "");
  EXPECT_EQ(dialog.SpinEdit1->minimum(), 10);
  EXPECT_EQ(dialog.SpinEdit1->maximum(), 360000);
  EXPECT_EQ(dialog.SpinEdit1->singleStep(), 1);
  EXPECT_EQ(dialog.SpinEdit1->value(), 10);
  EXPECT_EQ(dialog.SpeedButton1->text(), "");
  EXPECT_EQ(dialog.SpeedButton1->icon().pixmap(16, 16).size(), QSize(16, 16));
  EXPECT_EQ(dialog.SpeedButton1->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(dialog.SelectDirectoryDialog1->fileMode(), QFileDialog::Directory);
  EXPECT_TRUE(dialog.SelectDirectoryDialog1->testOption(QFileDialog::ShowDirsOnly));

  EXPECT_FALSE(dialog.BitBtn1->autoDefault() || dialog.BitBtn1->isDefault());
  EXPECT_FALSE(dialog.BitBtn2->autoDefault() || dialog.BitBtn2->isDefault());
}

TEST_F(ParameterDialogTest, TabOrderRunsFromTheButtonsToTheFieldsAndSkipsTheChooser) {
  TForm2& dialog = openDialog();
  QApplication::setActiveWindow(&dialog);
  dialog.BitBtn1->setFocus();
  const struct {
    const char* label;
    QWidget* widget;
  } order[] = {{"BitBtn2", dialog.BitBtn2},
               {"ComboBox1", dialog.ComboBox1},
               {"Edit1", dialog.Edit1},
               {"SpinEdit1", dialog.SpinEdit1},
               {"BitBtn1", dialog.BitBtn1}};
  for (const auto& next : order) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focused = QApplication::focusWidget();
    EXPECT_TRUE(focused == next.widget || next.widget->isAncestorOf(focused)) << next.label;
  }
}

TEST_F(ParameterDialogTest, ShowReadsTheFieldsFromKonfigIni) {
  const struct {
    const char* label;
    std::optional<std::string> konfig;
    const char* type;
    const char* path;
    int seconds;
  } cases[] = {
      {"no Konfig.ini", std::nullopt, "", "", 60},
      {"stored values, remainder dropped", kStoredKonfig, "SAP", "D:\\Export", 12},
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

    TForm2& dialog = openDialog();

    EXPECT_EQ(dialog.ComboBox1->currentText().toStdString(), c.type);
    EXPECT_EQ(dialog.Edit1->text().toStdString(), c.path);
    EXPECT_EQ(dialog.SpinEdit1->value(), c.seconds);
    EXPECT_EQ(konfig(), c.konfig.value_or("<missing>"));
    delete dialog_.data();
  }
}

TEST_F(ParameterDialogTest, ApplyWritesTheThreeEntriesAndSetsTheInterval) {
  const struct {
    const char* label;
    std::optional<std::string> konfig;
    std::function<void(TForm2&)> edit;
    std::string written;
    uint32_t interval;
  } cases[] = {
      {"no Konfig.ini, applied at once", std::nullopt, [](TForm2&) {},
       "[Exporttyp]\r\nTyp=\r\n\r\n[ExportIntervall]\r\nIntervall=60000\r\n", 60000},
      {"new type with path and interval", kStoredKonfig,
       [](TForm2& d) {
         d.ComboBox1->setEditText("GBODatacomp");
         d.Edit1->setText("/srv/export");
         d.SpinEdit1->setValue(45);
       },
       "[Exporttyp]\r\nTyp=GBODatacomp\r\n\r\n[SAP]\r\nExportpfad=D:\\Export\r\n\r\n"
       "[ExportIntervall]\r\nIntervall=45000\r\n\r\n[GBODatacomp]\r\nExportpfad=/srv/export\r\n",
       45000},
      {"type chosen from the list keeps the shown path", kStoredKonfig,
       [](TForm2& d) { d.ComboBox1->setCurrentIndex(3); },
       "[Exporttyp]\r\nTyp=XPlan\r\n\r\n[SAP]\r\nExportpfad=D:\\Export\r\n\r\n"
       "[ExportIntervall]\r\nIntervall=12000\r\n\r\n[XPlan]\r\nExportpfad=D:\\Export\r\n",
       12000},
      {"type typed in other letter case uses the existing section", kStoredKonfig,
       [](TForm2& d) {
         d.ComboBox1->setEditText("sap");
         d.Edit1->setText("E:\\Neu");
       },
       "[Exporttyp]\r\nTyp=sap\r\n\r\n[SAP]\r\nExportpfad=E:\\Neu\r\n\r\n"
       "[ExportIntervall]\r\nIntervall=12000\r\n",
       12000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    writeKonfig(c.konfig);
    exportTimer().setInterval(10000);
    TForm2& dialog = openDialog();
    c.edit(dialog);

    QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);

    EXPECT_EQ(konfig(), c.written);
    EXPECT_EQ(exportTimer().interval(), c.interval);
    EXPECT_TRUE(dialogClosedAndFreed());
  }
}

TEST_F(ParameterDialogTest, ApplyLeavesAStoppedExportStoppedAndAnEqualIntervalWaiting) {
  writeKonfig(kStoredKonfig);
  exportTimer().setInterval(12000);
  mainWindow_->Button1Click();  // Stop
  TForm2& stopped = openDialog();
  stopped.SpinEdit1->setValue(30);
  stopped.BitBtn1->click();
  EXPECT_EQ(exportTimer().interval(), 30000u);
  EXPECT_FALSE(exportTimer().enabled());

  mainWindow_->Button1Click();  // Start
  const int waits = exportTimer().waitsStarted();
  openDialog().BitBtn1->click();
  EXPECT_EQ(exportTimer().interval(), 30000u);
  EXPECT_TRUE(exportTimer().enabled());
  EXPECT_EQ(exportTimer().waitsStarted(), waits);
}

TEST_F(ParameterDialogTest, CancelAndTheCloseBoxWriteNothing) {
  const struct {
    const char* label;
    std::optional<std::string> konfig;
    std::function<void(TForm2&)> close;
  } cases[] = {
      {"Abbruch, stored file", kStoredKonfig,
       [](TForm2& d) { QTest::mouseClick(d.BitBtn2, Qt::LeftButton); }},
      {"Abbruch, no file", std::nullopt,
       [](TForm2& d) { QTest::mouseClick(d.BitBtn2, Qt::LeftButton); }},
      {"close box", kStoredKonfig, [](TForm2& d) { d.close(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    writeKonfig(c.konfig);
    exportTimer().setInterval(10000);
    const int waits = exportTimer().waitsStarted();
    TForm2& dialog = openDialog();
    dialog.ComboBox1->setEditText("XPlan");
    dialog.Edit1->setText("/tmp/x");
    dialog.SpinEdit1->setValue(99);

    c.close(dialog);

    EXPECT_EQ(konfig(), c.konfig.value_or("<missing>"));
    EXPECT_EQ(exportTimer().interval(), 10000u);
    EXPECT_EQ(exportTimer().waitsStarted(), waits);
    EXPECT_TRUE(dialogClosedAndFreed());
  }
}

TEST_F(ParameterDialogTest, EnterAndEscapeNeitherApplyNorCancel) {
  writeKonfig(kStoredKonfig);
  TForm2& dialog = openDialog();
  dialog.Edit1->setFocus();
  QTest::keyClick(dialog.Edit1, Qt::Key_Return);
  QTest::keyClick(dialog.SpinEdit1, Qt::Key_Enter);
  QTest::keyClick(dialog.Edit1, Qt::Key_Escape);
  QTest::keyClick(&dialog, Qt::Key_Escape);

  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(konfig(), kStoredKonfig);
}

TEST_F(ParameterDialogTest, SecondsFieldTakesTypedNumbersWithinItsRange) {
  const struct {
    const char* label;
    const char* typed;
    int seconds;
  } cases[] = {
      {"whole number", "75", 75},
      {"fraction rounded", "12.6", 13},
      {"below the range", "5", 10},
      {"negative", "-3", 10},
      {"above the range", "400000", 360000},
      {"not a number keeps the previous value", "abc", 60},
      {"empty keeps the previous value", "", 60},
  };
  writeKonfig(std::nullopt);
  TForm2& dialog = openDialog();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    dialog.SpinEdit1->setValue(60);
    dialog.SpinEdit1->selectAll();
    QTest::keyClick(dialog.SpinEdit1, Qt::Key_Delete);
    QTest::keyClicks(dialog.SpinEdit1, c.typed);
    dialog.SpinEdit1->interpretText();
    EXPECT_EQ(dialog.SpinEdit1->value(), c.seconds);
  }
}

TEST_F(ParameterDialogTest, ApplyTakesTheNumberStillBeingTyped) {
  writeKonfig(std::nullopt);
  TForm2& dialog = openDialog();
  dialog.SpinEdit1->selectAll();
  QTest::keyClicks(dialog.SpinEdit1, "20.4");

  dialog.BitBtn1->click();

  EXPECT_EQ(konfig(), "[Exporttyp]\r\nTyp=\r\n\r\n[ExportIntervall]\r\nIntervall=20000\r\n");
  EXPECT_EQ(exportTimer().interval(), 20000u);
}

TEST_F(ParameterDialogTest, ChooserFillsThePathFieldAndRemembersItsFolder) {
  test::TempDir folders;
  const QString picked = QString::fromStdString(folders.file("Export"));
  std::filesystem::create_directories(picked.toStdString());
  writeKonfig(kStoredKonfig);
  TForm2& dialog = openDialog();

  // The first use starts without the path field's folder and a cancel empties the field.
  QString firstStart;
  whenModalShown([&](QWidget* modal) {
    auto* chooser = qobject_cast<QFileDialog*>(modal);
    ASSERT_EQ(chooser, dialog.SelectDirectoryDialog1);
    firstStart = chooser->directory().absolutePath();
    chooser->reject();
  });
  dialog.SpeedButton1Click();
  EXPECT_NE(firstStart, "D:\\Export");
  EXPECT_EQ(dialog.Edit1->text(), "");

  whenModalShown([&](QWidget* modal) {
    auto* chooser = qobject_cast<QFileDialog*>(modal);
    chooser->setDirectory(picked);
    static_cast<QDialog*>(chooser)->accept();
  });
  QTest::mouseClick(dialog.SpeedButton1, Qt::LeftButton);
  EXPECT_EQ(dialog.Edit1->text(), picked);

  // A later use starts at the folder picked, and a cancel keeps it.
  QString laterStart;
  whenModalShown([&](QWidget* modal) {
    auto* chooser = qobject_cast<QFileDialog*>(modal);
    laterStart = chooser->directory().absolutePath();
    chooser->reject();
  });
  dialog.Edit1->setText("typed");
  dialog.SpeedButton1Click();
  EXPECT_EQ(laterStart, picked);
  EXPECT_EQ(dialog.Edit1->text(), picked);
}

TEST_F(ParameterDialogTest, FailedWriteIsReportedAndKeepsTheDialogOpen) {
  // A directory in the place of Konfig.ini reads as no file and cannot be replaced.
  std::filesystem::create_directory(file("Konfig.ini"));
  CapturedReports reports;
  TForm2& dialog = openDialog();
  dialog.SpinEdit1->setValue(30);

  dialog.BitBtn1->click();

  ASSERT_EQ(reports.texts().size(), 1u);
  EXPECT_EQ(reports.texts()[0], "Unable to create file \"" + programDir() + "/Konfig.ini\"." +
                                    std::string(kButtonLines));
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(exportTimer().interval(), 10000u);
}

}  // namespace
}  // namespace punchvane
