// The parameter dialog's fields: the seconds field, the folder chooser, a failed write, the
// settings file's bytes and a type without a line format.

#include <gtest/gtest.h>

#include "ui/parameter_dialog_fixture.h"

namespace punchvane {
namespace {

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
  ParameterDialog& dialog = openDialog();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    dialog.secondsEdit->setValue(60);
    dialog.secondsEdit->selectAll();
    QTest::keyClick(dialog.secondsEdit, Qt::Key_Delete);
    QTest::keyClicks(dialog.secondsEdit, c.typed);
    dialog.secondsEdit->interpretText();
    EXPECT_EQ(dialog.secondsEdit->value(), c.seconds);
  }
}

TEST_F(ParameterDialogTest, ApplyTakesTheNumberStillBeingTyped) {
  writeKonfig(std::nullopt);
  ParameterDialog& dialog = openDialog();
  dialog.secondsEdit->selectAll();
  QTest::keyClicks(dialog.secondsEdit, "20.4");

  dialog.applyButton->click();

  EXPECT_EQ(konfig(), "[Exporttyp]\r\nTyp=\r\n\r\n[ExportIntervall]\r\nIntervall=20000\r\n");
  EXPECT_EQ(exportTimer().interval(), 20000u);
}

TEST_F(ParameterDialogTest, ChooserFillsThePathFieldAndRemembersItsFolder) {
  test::TempDir folders;
  const QString picked = QString::fromStdString(folders.file("Export"));
  std::filesystem::create_directories(picked.toStdString());
  writeKonfig(kStoredKonfig);
  ParameterDialog& dialog = openDialog();

  // The first use starts without the path field's folder and a cancel empties the field.
  QString firstStart;
  whenModalShown([&](QWidget* modal) {
    auto* chooser = qobject_cast<QFileDialog*>(modal);
    ASSERT_EQ(chooser, dialog.folderDialog);
    firstStart = chooser->directory().absolutePath();
    chooser->reject();
  });
  dialog.chooseFolder();
  EXPECT_NE(firstStart, "D:\\Export");
  EXPECT_EQ(dialog.pathEdit->text(), "");

  whenModalShown([&](QWidget* modal) {
    auto* chooser = qobject_cast<QFileDialog*>(modal);
    chooser->setDirectory(picked);
    static_cast<QDialog*>(chooser)->accept();
  });
  QTest::mouseClick(dialog.folderButton, Qt::LeftButton);
  EXPECT_EQ(dialog.pathEdit->text(), picked);

  // A later use starts at the folder picked, and a cancel keeps it.
  QString laterStart;
  whenModalShown([&](QWidget* modal) {
    auto* chooser = qobject_cast<QFileDialog*>(modal);
    laterStart = chooser->directory().absolutePath();
    chooser->reject();
  });
  dialog.pathEdit->setText("typed");
  dialog.chooseFolder();
  EXPECT_EQ(laterStart, picked);
  EXPECT_EQ(dialog.pathEdit->text(), picked);
}

TEST_F(ParameterDialogTest, FailedWriteIsReportedAndKeepsTheDialogOpen) {
  // A directory in the place of Konfig.ini reads as no file and cannot be replaced.
  std::filesystem::remove(file("Konfig.ini"));
  std::filesystem::create_directory(file("Konfig.ini"));
  CapturedReports reports;
  ParameterDialog& dialog = openDialog();
  dialog.secondsEdit->setValue(30);

  dialog.applyButton->click();

  ASSERT_EQ(reports.texts().size(), 1u);
  EXPECT_EQ(reports.texts()[0], "Unable to create file \"" + programDir() +
                                    "Konfig.ini\": Is a directory." + std::string(kButtonLines));
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(exportTimer().interval(), 10000u);
}

// Konfig.ini in Windows-1252 (here behind a byte order mark an editor put there): the dialog shows
// its bytes as such and writes them back unchanged, the mark included, and what the code page
// cannot hold is refused rather than stored in another form.
TEST_F(ParameterDialogTest, SettingsBytesSurviveTheDialog) {
  const std::string stored =
      "\xEF\xBB\xBF[Exporttyp]\r\nTyp=Kestrolan\r\n\r\n[Kestrolan]\r\n"
      "Exportpfad=/srv/Lohnb\xE4ro \x80\x81\r\n\r\n[ExportIntervall]\r\nIntervall=60000\r\n";
  writeKonfig(stored);
  ParameterDialog& shown = openDialog();
  EXPECT_EQ(shown.pathEdit->text(), QString::fromUtf8("/srv/Lohnbäro €\u0081"));
  shown.applyButton->click();
  EXPECT_EQ(konfig(), stored);

  CapturedReports reports;
  ParameterDialog& dialog = openDialog();
  dialog.pathEdit->setText(QString::fromUtf8("/srv/Lohnbüro/\u4E2D"));
  dialog.applyButton->click();
  ASSERT_EQ(reports.texts().size(), 1u);
  EXPECT_EQ(reports.texts()[0],
            "The text \"/srv/Lohnbüro/\u4E2D\" holds characters that Konfig.ini cannot store "
            "(Windows-1252)." +
                std::string(kButtonLines));
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(konfig(), stored);
}

// A type without a line format would have every export cycle fail: it is not applied.
TEST_F(ParameterDialogTest, TypeWithoutALineFormatIsRefused) {
  for (const char* type : {"SAP", "Kestrolon"}) {
    SCOPED_TRACE(type);
    writeKonfig(kStoredKonfig);
    CapturedReports reports;
    ParameterDialog& dialog = openDialog();
    dialog.typeBox->setEditText(type);
    dialog.secondsEdit->setValue(30);
    dialog.applyButton->click();
    ASSERT_EQ(reports.texts().size(), 1u);
    EXPECT_EQ(reports.texts()[0], "Export type in Konfig.ini [Exporttyp] Typ: \"" +
                                      std::string(type) +
                                      "\" has no line format; use Kestrolan, GBODatacomp or "
                                      "XPlan." +
                                      kButtonLines);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(konfig(), kStoredKonfig);
    EXPECT_EQ(exportTimer().interval(), 10000u);
    dialog.close();
    test::freeDeferred();
  }
}

}  // namespace
}  // namespace punchvane
