#include "ui/parameter_dialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStringList>
#include <QToolButton>
#include <cmath>
#include <optional>
#include <string>

#include "export/export_parameters.h"
#include "export/window_captions.h"
#include "settings/export_settings.h"
#include "ui/error_report.h"
#include "ui/pictures.h"
#include "util/inherited_names.h"

namespace punchvane {

namespace {

// Captions, places and sizes of the parameter dialog, in pixels.
namespace layout {
constexpr const char* kCaption = inherited::kParameterDialogCaption;
constexpr int kClientWidth = 407;
constexpr int kClientHeight = 146;
constexpr int kPanelHeight = 29;
constexpr const char* kApplyCaption = parameterDialogCaptions::kApply;
constexpr QRect kApplyPlace{0, 0, 80, 30};
constexpr const char* kCancelCaption = parameterDialogCaptions::kCancel;
constexpr QRect kCancelPlace{320, 0, 80, 30};
constexpr const char* kTypeCaption = parameterDialogCaptions::kType;
constexpr QPoint kTypeLabelPlace{7, 41};
constexpr QRect kTypePlace{84, 38, 300, 23};  // typeBox
constexpr const char* kPathCaption = parameterDialogCaptions::kPath;
constexpr QPoint kPathLabelPlace{8, 72};
constexpr QRect kPathPlace{84, 69, 284, 23};     // pathEdit
constexpr QRect kChooserPlace{369, 69, 23, 22};  // folderButton
constexpr const char* kIntervalCaption = parameterDialogCaptions::kInterval;
constexpr QPoint kIntervalLabelPlace{8, 104};
constexpr QRect kSecondsPlace{84, 100, 84, 23};  // secondsEdit (its range: export_parameters.h)
constexpr const char* kSecondsCaption = parameterDialogCaptions::kSeconds;
constexpr QPoint kSecondsLabelPlace{176, 104};
}  // namespace layout

QLabel* makeLabel(QWidget* parent, const char* caption, QPoint place) {
  auto* label = new QLabel(QString::fromUtf8(caption), parent);
  label->move(place);
  label->adjustSize();
  return label;
}

QPushButton* makeButton(QWidget* parent, const char* caption, QRect place) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setGeometry(place);
  // Neither Enter nor a focused button's default role may apply or cancel the dialog.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

// A typed text as a number, in the C form or the user's own ("12.5", "12,5").
std::optional<double> numberOf(const QString& text) {
  const QString trimmed = text.trimmed();
  bool ok = false;
  double number = QLocale::c().toDouble(trimmed, &ok);
  if (!ok) number = QLocale().toDouble(trimmed, &ok);
  if (!ok || !std::isfinite(number)) return std::nullopt;
  return number;
}

}  // namespace

QValidator::State SecondsSpinBox::validate(QString& input, int&) const {
  // Anything may be typed; what is not a number when editing ends falls back to the last value.
  return numberOf(input) ? QValidator::Acceptable : QValidator::Intermediate;
}

int SecondsSpinBox::valueFromText(const QString& text) const {
  const std::optional<double> number = numberOf(text);
  if (!number) return value();
  return intervalSecondsFrom(*number);
}

ParameterDialog::ParameterDialog(ExportTimer& exportTimer, QWidget* owner)
    : QDialog(owner), exportTimer_(exportTimer) {
  buildWindow();
  connect(applyButton, &QPushButton::clicked, this, &ParameterDialog::apply);
  connect(cancelButton, &QPushButton::clicked, this, &ParameterDialog::cancel);
  connect(folderButton, &QToolButton::clicked, this, &ParameterDialog::chooseFolder);
  connect(this, &QDialog::finished, this, &ParameterDialog::freeWhenClosed);
}

ParameterDialog::~ParameterDialog() = default;

void ParameterDialog::buildWindow() {
  setWindowTitle(QString::fromUtf8(layout::kCaption));
  resize(layout::kClientWidth, layout::kClientHeight);

  buttonPanel = new QWidget(this);
  buttonPanel->setGeometry(0, 0, layout::kClientWidth, layout::kPanelHeight);
  applyButton = makeButton(buttonPanel, layout::kApplyCaption, layout::kApplyPlace);
  cancelButton = makeButton(buttonPanel, layout::kCancelCaption, layout::kCancelPlace);

  typeLabel = makeLabel(this, layout::kTypeCaption, layout::kTypeLabelPlace);
  typeBox = new QComboBox(this);
  typeBox->setEditable(true);
  typeBox->setInsertPolicy(QComboBox::NoInsert);
  for (const char* item : kExportTypeNames) typeBox->addItem(QString::fromUtf8(item));
  typeBox->setCurrentIndex(-1);
  typeBox->setEditText(QString());
  typeBox->setGeometry(layout::kTypePlace);

  pathLabel = makeLabel(this, layout::kPathCaption, layout::kPathLabelPlace);
  pathEdit = new QLineEdit(this);
  pathEdit->setGeometry(layout::kPathPlace);
  folderButton = new QToolButton(this);
  folderButton->setIcon(QIcon(folderPicture()));
  folderButton->setIconSize(QSize(16, 16));
  folderButton->setFocusPolicy(Qt::NoFocus);
  folderButton->setAutoRaise(true);
  folderButton->setGeometry(layout::kChooserPlace);

  intervalLabel = makeLabel(this, layout::kIntervalCaption, layout::kIntervalLabelPlace);
  secondsEdit = new SecondsSpinBox(this);
  secondsEdit->setRange(kIntervalSecondsMinimum, kIntervalSecondsMaximum);
  secondsEdit->setSingleStep(1);
  secondsEdit->setValue(kIntervalSecondsMinimum);
  secondsEdit->setGeometry(layout::kSecondsPlace);
  secondsLabel = makeLabel(this, layout::kSecondsCaption, layout::kSecondsLabelPlace);

  folderDialog = new QFileDialog(this);
  folderDialog->setFileMode(QFileDialog::Directory);
  folderDialog->setOption(QFileDialog::ShowDirsOnly, true);

  setTabOrder(applyButton, cancelButton);
  setTabOrder(cancelButton, typeBox);
  setTabOrder(typeBox, pathEdit);
  setTabOrder(pathEdit, secondsEdit);
}

void ParameterDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (formShown_) return;
  formShown_ = true;
  loadSettings();
}

void ParameterDialog::keyPressEvent(QKeyEvent* event) {
  // QDialog would reject on Escape; this dialog closes only by its buttons and its close box.
  if (event->key() == Qt::Key_Escape) {
    event->ignore();
    return;
  }
  QDialog::keyPressEvent(event);
}

void ParameterDialog::loadSettings() {
  runGuarded([this] {
    const ExportParameters parameters = readExportParameters();
    typeBox->setEditText(QString::fromStdString(parameters.type));
    pathEdit->setText(QString::fromStdString(parameters.path));
    secondsEdit->setValue(parameters.seconds);
  });
}

void ParameterDialog::chooseFolder() {
  runGuarded([this] {
    if (!chosenFolder_.isEmpty()) folderDialog->setDirectory(chosenFolder_);
    if (folderDialog->exec() == QDialog::Accepted) {
      const QStringList picked = folderDialog->selectedFiles();
      if (!picked.isEmpty()) chosenFolder_ = QDir::toNativeSeparators(picked.first());
    }
    pathEdit->setText(chosenFolder_);
  });
}

void ParameterDialog::apply() {
  runGuarded([this] {
    // A number still being typed counts as entered.
    secondsEdit->interpretText();
    ExportParameters parameters;
    parameters.type = typeBox->currentText().toStdString();
    parameters.path = pathEdit->text().toStdString();
    parameters.seconds = secondsEdit->value();
    applyExportParameters(parameters, exportTimer_);
    close();
  });
}

void ParameterDialog::cancel() {
  runGuarded([this] { close(); });
}

void ParameterDialog::freeWhenClosed() {
  // Deferred: the modal wait that showed the dialog still runs when it closes.
  deleteLater();
}

}  // namespace punchvane
