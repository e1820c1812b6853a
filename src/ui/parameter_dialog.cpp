/*
 * Shows the export type, path and interval for editing and hands them on when applied. The
 * settings are read at the first show and then live only in the widgets until apply() collects
 * them into one ExportParameters and passes it on together with the export timer. Text typed as
 * seconds is checked and converted by SecondsSpinBox, using the decimal separator of the locale.
 * Every way of closing ends in the finished signal, which schedules the deletion, so the dialog
 * must be created with new.
 */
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
#include <string>

#include "settings/export_settings.h"
#include "ui/error_report.h"
#include "ui/pictures.h"
#include "util/inherited_names.h"
#include "window/export_parameters.h"
#include "window/typed_seconds.h"
#include "window/window_captions.h"
#include "window/window_layout.h"

namespace punchvane {

namespace {

namespace layout {
using namespace parameterDialogLayout;
}  // namespace layout

QRect rectOf(ControlPlace place) { return {place.left, place.top, place.width, place.height}; }

QLabel* makeLabel(QWidget* parent, const char* caption, LabelPlace place) {
  auto* label = new QLabel(QString::fromUtf8(caption), parent);
  label->move(place.left, place.top);
  label->adjustSize();
  return label;
}

QPushButton* makeButton(QWidget* parent, const char* caption, ControlPlace place) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setGeometry(rectOf(place));
  // Neither Enter nor a focused button's default role may apply or cancel the dialog.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

// The user's decimal separator, as the seconds field's rule takes it.
std::string decimalSeparator() { return QLocale().decimalPoint().toStdString(); }

}  // namespace

// Never returns Invalid, which would make the spin box refuse the keystroke.
QValidator::State SecondsSpinBox::validate(QString& input, int&) const {
  // Anything may be typed; what is not a number when editing ends falls back to the last value.
  return typedNumber(input.toStdString(), decimalSeparator()) ? QValidator::Acceptable
                                                              : QValidator::Intermediate;
}

// Uses the same separator as validate(), so that text accepted there is read the same way here.
// The present value goes along as the fallback.
int SecondsSpinBox::valueFromText(const QString& text) const {
  return typedSeconds(text.toStdString(), decimalSeparator(), value());
}

ParameterDialog::ParameterDialog(ExportTimer& exportTimer, Platform& platform, QWidget* owner)
    : QDialog(owner), exportTimer_(exportTimer), platform_(platform) {
  buildWindow();
  connect(applyButton, &QPushButton::clicked, this, &ParameterDialog::apply);
  connect(cancelButton, &QPushButton::clicked, this, &ParameterDialog::cancel);
  connect(folderButton, &QToolButton::clicked, this, &ParameterDialog::chooseFolder);
  // QDialog turns close() on a visible dialog into a rejection, so finished comes after apply,
  // cancel and the close box alike, and its result code does not tell them apart.
  connect(this, &QDialog::finished, this, &ParameterDialog::freeWhenClosed);
}

ParameterDialog::~ParameterDialog() = default;

void ParameterDialog::buildWindow() {
  setWindowTitle(QString::fromUtf8(inherited::kParameterDialogCaption));
  resize(layout::kClientWidth, layout::kClientHeight);

  buttonPanel = new QWidget(this);
  buttonPanel->setGeometry(0, 0, layout::kClientWidth, layout::kPanelHeight);
  applyButton = makeButton(buttonPanel, parameterDialogCaptions::kApply, layout::kApplyPlace);
  cancelButton = makeButton(buttonPanel, parameterDialogCaptions::kCancel, layout::kCancelPlace);

  typeLabel = makeLabel(this, parameterDialogCaptions::kType, layout::kTypeLabelPlace);
  typeBox = new QComboBox(this);
  // Editable, so a type outside the list can be shown and entered; NoInsert keeps such text from
  // being added to the list.
  typeBox->setEditable(true);
  typeBox->setInsertPolicy(QComboBox::NoInsert);
  for (const char* item : kExportTypeNames) typeBox->addItem(QString::fromUtf8(item));
  // Adding the first item to an empty box selects it, so the selection and text are cleared to
  // show no type before the settings are loaded.
  typeBox->setCurrentIndex(-1);
  typeBox->setEditText(QString());
  typeBox->setGeometry(rectOf(layout::kTypePlace));

  pathLabel = makeLabel(this, parameterDialogCaptions::kPath, layout::kPathLabelPlace);
  pathEdit = new QLineEdit(this);
  pathEdit->setGeometry(rectOf(layout::kPathPlace));
  folderButton = new QToolButton(this);
  folderButton->setIcon(QIcon(folderPicture()));
  folderButton->setIconSize(QSize(16, 16));
  // Keeps the button out of the tab order, which therefore goes from the path straight to the
  // seconds.
  folderButton->setFocusPolicy(Qt::NoFocus);
  folderButton->setAutoRaise(true);
  folderButton->setGeometry(rectOf(layout::kChooserPlace));

  intervalLabel = makeLabel(this, parameterDialogCaptions::kInterval, layout::kIntervalLabelPlace);
  secondsEdit = new SecondsSpinBox(this);
  // The range has to precede any value: a spin box starts with 0 to 99 and clamps, so a value of
  // 300 would otherwise become 99.
  secondsEdit->setRange(kIntervalSecondsMinimum, kIntervalSecondsMaximum);
  secondsEdit->setSingleStep(1);
  secondsEdit->setValue(kIntervalSecondsMinimum);
  secondsEdit->setGeometry(rectOf(layout::kSecondsPlace));
  secondsLabel = makeLabel(this, parameterDialogCaptions::kSeconds, layout::kSecondsLabelPlace);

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
  // Later show events skip the loading, so they do not overwrite what the user has typed.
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
    // Everything is read before the first widget changes, so a read that raises leaves the fields
    // as they were.
    const ExportParameters parameters = readExportParameters(platform_);
    typeBox->setEditText(QString::fromStdString(parameters.type));
    pathEdit->setText(QString::fromStdString(parameters.path));
    // Clamped to the box's range: a setting beyond a limit is shown as that limit, and applying
    // then hands on the limit.
    secondsEdit->setValue(parameters.seconds);
  });
}

void ParameterDialog::chooseFolder() {
  runGuarded([this] {
    // A folder picked earlier in this dialog becomes the starting point of the next choice.
    if (!chosenFolder_.isEmpty()) folderDialog->setDirectory(chosenFolder_);
    if (folderDialog->exec() == QDialog::Accepted) {
      const QStringList picked = folderDialog->selectedFiles();
      // Qt returns paths with forward slashes; on Windows "C:/Export" becomes "C:\Export".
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
    applyExportParameters(parameters, exportTimer_, platform_);
    // Reached only if applying did not raise; otherwise the dialog stays open with the entries
    // intact.
    close();
  });
}

// Has nothing to undo, since edits stay in the widgets until apply() runs.
void ParameterDialog::cancel() {
  runGuarded([this] { close(); });
}

// Whoever keeps a pointer to the dialog must notice its deletion, as the main window does with a
// QPointer.
void ParameterDialog::freeWhenClosed() {
  // Deferred: the modal wait that showed the dialog still runs when it closes.
  deleteLater();
}

}  // namespace punchvane
