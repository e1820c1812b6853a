// The parameter dialog TForm2: export type, export directory for that type and export interval,
// read from Konfig.ini when shown and written back by "Übernehmen".
#pragma once

#include <QDialog>
#include <QSpinBox>
#include <QString>

class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace punchvane {

// SpinEdit1: whole seconds kept within its range. A value set from outside the range becomes the
// nearer bound; typed text that reads as a number is rounded to a whole number and taken the same
// way; typed text that is not a number leaves the previous value.
class SpinEdit final : public QSpinBox {
 public:
  using QSpinBox::QSpinBox;

 protected:
  QValidator::State validate(QString& input, int& position) const override;
  int valueFromText(const QString& text) const override;
};

// A new instance for every opening: made with the main window as owner, shown modally, freed once
// it has closed and the modal wait has returned. Every handler runs guarded (a failure goes to the
// general error report). No button answers the Enter or the Escape key.
class TForm2 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm2(QWidget* owner);
  ~TForm2() override;
  TForm2(const TForm2&) = delete;
  TForm2& operator=(const TForm2&) = delete;

  // Fills the fields from Konfig.ini in programDir: the type, the path stored for that type and
  // the interval in whole seconds.
  void FormShow();
  // Opens the folder chooser and puts its folder into the path field, also after a cancel.
  void SpeedButton1Click();
  // "Übernehmen": writes the three entries, sets the interval on Form1->Timer1 and closes.
  void BitBtn1Click();
  // "Abbruch": closes; nothing is written.
  void BitBtn2Click();
  // Runs however the dialog closed: lets it be freed.
  void FormClose();

  QWidget* Panel1 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* BitBtn2 = nullptr;
  QLabel* Label1 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QLabel* Label3 = nullptr;
  SpinEdit* SpinEdit1 = nullptr;
  QLabel* Label4 = nullptr;
  QFileDialog* SelectDirectoryDialog1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void buildWindow();

  QString chosenFolder_;  // the folder last picked with this instance
  bool formShown_ = false;
};

// The parameter dialog while one exists (the last one created).
extern TForm2* Form2;

}  // namespace punchvane
