// The parameter dialog: export type, export directory for that type and export interval, read from
// Konfig.ini when shown and written back by "Übernehmen", which also sets the export timer. What
// it reads, checks and writes is window/export_parameters.h; this is its Qt view.
#pragma once

#include <QDialog>
#include <QSpinBox>
#include <QString>

#include "platform/platform.h"

class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace punchvane {

class ExportTimer;

// The seconds field: whole seconds kept within its range. A value set from outside the range
// becomes the nearer bound; typed text that reads as a number is rounded to a whole number and
// taken the same way; typed text that is not a number leaves the previous value.
class SecondsSpinBox final : public QSpinBox {
 public:
  using QSpinBox::QSpinBox;

 protected:
  QValidator::State validate(QString& input, int& position) const override;
  int valueFromText(const QString& text) const override;
};

// A new instance for every opening: made with the main window as owner, shown modally, freed once
// it has closed and the modal wait has returned. Every handler runs guarded (a failure goes to the
// general error report). No button answers the Enter or the Escape key.
class ParameterDialog : public QDialog {
  Q_OBJECT

 public:
  // `exportTimer` gets the new interval when the dialog is applied; Konfig.ini is read and written
  // through `platform`. Both must outlive the dialog.
  ParameterDialog(ExportTimer& exportTimer, Platform& platform, QWidget* owner);
  ~ParameterDialog() override;
  ParameterDialog(const ParameterDialog&) = delete;
  ParameterDialog& operator=(const ParameterDialog&) = delete;

  // Fills the fields from Konfig.ini in programDir: the type, the path stored for that type and
  // the interval in whole seconds.
  void loadSettings();
  // Opens the folder chooser and puts its folder into the path field, also after a cancel.
  void chooseFolder();
  // "Übernehmen": writes the three entries, sets the interval on the export timer and
  // closes.
  void apply();
  // "Abbruch": closes; nothing is written.
  void cancel();
  // Runs however the dialog closed: lets it be freed.
  void freeWhenClosed();

  QWidget* buttonPanel = nullptr;
  QPushButton* applyButton = nullptr;
  QPushButton* cancelButton = nullptr;
  QLabel* typeLabel = nullptr;
  QComboBox* typeBox = nullptr;
  QLabel* pathLabel = nullptr;
  QLineEdit* pathEdit = nullptr;
  QToolButton* folderButton = nullptr;
  QLabel* intervalLabel = nullptr;
  SecondsSpinBox* secondsEdit = nullptr;
  QLabel* secondsLabel = nullptr;
  QFileDialog* folderDialog = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void buildWindow();

  ExportTimer& exportTimer_;
  Platform& platform_;
  QString chosenFolder_;  // the folder last picked with this instance
  bool formShown_ = false;
};

}  // namespace punchvane
