// The parameter dialog tests' fixture: a main window and its dialog on the offscreen
// platform, with Konfig.ini in a program directory of their own.
#pragma once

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

#include "ui/main_window.h"
#include "ui/parameter_dialog.h"
#include "ui/qt_export_timer.h"
#include "ui/window_test_support.h"

namespace punchvane {

using test::CapturedReports;
using test::readFileBytes;
using test::whenModalShown;
using test::writeFileBytes;

constexpr const char* kButtonLines =
    "\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.";
const std::string kStoredKonfig =
    "[Exporttyp]\r\nTyp=XPlan\r\n\r\n[XPlan]\r\nExportpfad=D:\\Export\r\n\r\n"
    "[ExportIntervall]\r\nIntervall=12345\r\n";

class ParameterDialogTest : public test::ProgramDirTest {
 protected:
  ParameterDialogTest() {
    // The dialog sets the export timer of the main window; this one is never shown, so it never
    // connects.
    useUnreachableDatabase();
    mainWindow_ = std::make_unique<MainWindow>(clock_, systemPlatform(), systemConnectionProbes());
  }
  ~ParameterDialogTest() override {
    delete dialog_.data();
    test::freeDeferred();
  }

  // A new dialog on the main window, shown (not modally), which runs its loadSettings.
  ParameterDialog& openDialog() {
    dialog_ = new ParameterDialog(*mainWindow_->exportTimer, systemPlatform(), mainWindow_.get());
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
  QtExportTimer& exportTimer() { return *mainWindow_->exportTimer; }

  const SystemClock clock_{systemPlatform()};

  std::unique_ptr<MainWindow> mainWindow_;
  QPointer<ParameterDialog> dialog_;
};

}  // namespace punchvane
