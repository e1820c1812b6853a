/*
 * Builds the small modal form that edits three values of Konfig.ini and moves them between its
 * fields and a SettingsFile made anew for each use. The constructor creates the widgets and then
 * connects the handlers; the first showEvent runs FormShow, which loads the fields. BitBtn1Click
 * stores them and hands the interval to Timer1 of Form1, which must exist by then. The file counts
 * in milliseconds, the field in seconds. Closing the form ends in FormClose, which schedules its
 * deletion.
 */
#include "ui/F_Konfig.h"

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
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "settings/program_dir.h"
#include "settings/settings_file.h"
#include "ui/U_Main.h"
#include "ui/error_report.h"
#include "ui/pictures.h"
#include "ui/qt_export_timer.h"

namespace punchvane {

// Set by TForm1::BitBtn1Click, not by the constructor here; the destructor clears it.
TForm2* Form2 = nullptr;

namespace {

// Captions, places and sizes of the parameter dialog, in pixels.
namespace layout {
constexpr const char* kCaption = "Form2";
constexpr int kClientWidth = 407;
constexpr int kClientHeight = 146;
constexpr int kPanelHeight = 29;
constexpr const char* kApplyCaption = "Übernehmen";  // BitBtn1
constexpr QRect kApplyPlace{0, 0, 80, 30};
constexpr const char* kCancelCaption = "Abbruch";  // BitBtn2
constexpr QRect kCancelPlace{320, 0, 80, 30};
constexpr const char* kTypeCaption = "Exporttyp";  // Label1
constexpr QPoint kTypeLabelPlace{7, 41};
constexpr QRect kTypePlace{84, 38, 300, 23};  // ComboBox1
// Suggestions only: ComboBox1 is editable, and the text it holds names the section that stores the
// path.
constexpr const char* kTypeItems[] = {"Kestrolan", "GBODatacomp", "SAP", "XPlan"};
constexpr const char* kPathCaption = "Exportpfad";  // Label2
constexpr QPoint kPathLabelPlace{8, 72};
constexpr QRect kPathPlace{84, 69, 284, 23};           // Edit1
constexpr QRect kChooserPlace{369, 69, 23, 22};        // SpeedButton1
constexpr const char* kIntervalCaption = "Intervall";  // Label3
constexpr QPoint kIntervalLabelPlace{8, 104};
constexpr QRect kSecondsPlace{84, 100, 84, 23};  // SpinEdit1
constexpr int kSecondsMinimum = 10;
// In milliseconds this is 360,000,000, which still fits the int32_t that BitBtn1Click computes.
constexpr int kSecondsMaximum = 360000;
constexpr const char* kSecondsCaption = "Sekunden (Standard = 60)";  // Label4
constexpr QPoint kSecondsLabelPlace{176, 104};
}  // namespace layout

constexpr const char* kKonfigFileName = "Konfig.ini";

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
  // The C form goes first, so "12.5" is twelve and a half even where the user's locale groups
  // digits with a point.
  double number = QLocale::c().toDouble(trimmed, &ok);
  if (!ok) number = QLocale().toDouble(trimmed, &ok);
  if (!ok || !std::isfinite(number)) return std::nullopt;
  return number;
}

std::string utf8(const QString& text) { return text.toStdString(); }

}  // namespace

// Never answers Invalid, which would make the spin box refuse the keystroke. A number outside the
// range, such as 5, is Acceptable too, because valueFromText brings it to the nearer bound.
QValidator::State SpinEdit::validate(QString& input, int&) const {
  // Anything may be typed; what is not a number when editing ends falls back to the last value.
  return numberOf(input) ? QValidator::Acceptable : QValidator::Intermediate;
}

int SpinEdit::valueFromText(const QString& text) const {
  const std::optional<double> number = numberOf(text);
  if (!number) return value();
  // Bounded before rounding, so that a huge number cannot overflow the conversion: 1e12 gives
  // 360000, 5 gives 10, and 12.5 gives 13, as lround rounds halves away from zero.
  const double bounded =
      std::clamp(*number, static_cast<double>(minimum()), static_cast<double>(maximum()));
  return static_cast<int>(std::lround(bounded));
}

TForm2::TForm2(QWidget* owner) : QDialog(owner) {
  buildWindow();
  connect(BitBtn1, &QPushButton::clicked, this, &TForm2::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &TForm2::BitBtn2Click);
  connect(SpeedButton1, &QToolButton::clicked, this, &TForm2::SpeedButton1Click);
  connect(this, &QDialog::finished, this, &TForm2::FormClose);
}

// Clears the global only while it still points here, so a late deletion cannot wipe the pointer to
// a newer dialog.
TForm2::~TForm2() {
  if (Form2 == this) Form2 = nullptr;
}

void TForm2::buildWindow() {
  setWindowTitle(QString::fromUtf8(layout::kCaption));
  resize(layout::kClientWidth, layout::kClientHeight);

  Panel1 = new QWidget(this);
  Panel1->setGeometry(0, 0, layout::kClientWidth, layout::kPanelHeight);
  BitBtn1 = makeButton(Panel1, layout::kApplyCaption, layout::kApplyPlace);
  BitBtn2 = makeButton(Panel1, layout::kCancelCaption, layout::kCancelPlace);

  Label1 = makeLabel(this, layout::kTypeCaption, layout::kTypeLabelPlace);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setEditable(true);
  // Keeps a typed text from being added to the list when Enter is pressed.
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  for (const char* item : layout::kTypeItems) ComboBox1->addItem(QString::fromUtf8(item));
  // Adding the first item to an empty combo box selects it; this takes the selection back, so the
  // field starts empty.
  ComboBox1->setCurrentIndex(-1);
  ComboBox1->setEditText(QString());
  ComboBox1->setGeometry(layout::kTypePlace);

  Label2 = makeLabel(this, layout::kPathCaption, layout::kPathLabelPlace);
  Edit1 = new QLineEdit(this);
  Edit1->setGeometry(layout::kPathPlace);
  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setIcon(QIcon(folderPicture()));
  SpeedButton1->setIconSize(QSize(16, 16));
  // Keeps the keyboard focus where it was when the button is clicked.
  SpeedButton1->setFocusPolicy(Qt::NoFocus);
  SpeedButton1->setAutoRaise(true);
  SpeedButton1->setGeometry(layout::kChooserPlace);

  Label3 = makeLabel(this, layout::kIntervalCaption, layout::kIntervalLabelPlace);
  SpinEdit1 = new SpinEdit(this);
  SpinEdit1->setRange(layout::kSecondsMinimum, layout::kSecondsMaximum);
  SpinEdit1->setSingleStep(1);
  SpinEdit1->setValue(layout::kSecondsMinimum);
  SpinEdit1->setGeometry(layout::kSecondsPlace);
  Label4 = makeLabel(this, layout::kSecondsCaption, layout::kSecondsLabelPlace);

  // One chooser serves all clicks of this instance and is freed with it as its child.
  SelectDirectoryDialog1 = new QFileDialog(this);
  SelectDirectoryDialog1->setFileMode(QFileDialog::Directory);
  SelectDirectoryDialog1->setOption(QFileDialog::ShowDirsOnly, true);

  setTabOrder(BitBtn1, BitBtn2);
  setTabOrder(BitBtn2, ComboBox1);
  setTabOrder(ComboBox1, Edit1);
  setTabOrder(Edit1, SpinEdit1);
}

void TForm2::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A show event can come again, for example after minimizing; loading again would overwrite what
  // the user has entered.
  if (formShown_) return;
  formShown_ = true;
  FormShow();
}

void TForm2::keyPressEvent(QKeyEvent* event) {
  // QDialog would reject on Escape; this dialog closes only by its buttons and its close box.
  if (event->key() == Qt::Key_Escape) {
    event->ignore();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TForm2::FormShow() {
  runGuarded([this] {
    const SettingsFile settings(pathInDir(programDir(), kKonfigFileName));
    ComboBox1->setEditText(QString::fromStdString(settings.ReadText("Exporttyp", "Typ", "")));
    // Needs the type set just above, since the type is the name of the section searched. With an
    // empty type no section matches and the path stays empty.
    Edit1->setText(QString::fromStdString(
        settings.ReadText(utf8(ComboBox1->currentText()), "Exportpfad", "")));
    // Whole-number division, then the range of the field: 12500 shows as 12, 5000 becomes 5 and is
    // raised to 10, and a missing entry gives 60.
    SpinEdit1->setValue(settings.ReadNumber("Exportintervall", "Intervall", 60000) / 1000);
  });
}

void TForm2::SpeedButton1Click() {
  runGuarded([this] {
    if (!chosenFolder_.isEmpty()) SelectDirectoryDialog1->setDirectory(chosenFolder_);
    if (SelectDirectoryDialog1->exec() == QDialog::Accepted) {
      const QStringList picked = SelectDirectoryDialog1->selectedFiles();
      if (!picked.isEmpty()) chosenFolder_ = QDir::toNativeSeparators(picked.first());
    }
    // After a cancel this is the folder picked earlier with this instance, or an empty text if
    // there was none.
    Edit1->setText(chosenFolder_);
  });
}

void TForm2::BitBtn1Click() {
  runGuarded([this] {
    // A number still being typed counts as entered.
    SpinEdit1->interpretText();
    const std::string type = utf8(ComboBox1->currentText());
    const int32_t interval = SpinEdit1->value() * 1000;
    SettingsFile settings(pathInDir(programDir(), kKonfigFileName));
    // Each write rewrites the whole file by itself. If one raises, the steps after it are skipped:
    // the timer keeps its interval and the dialog stays open, while earlier writes remain in the
    // file.
    settings.WriteText("Exporttyp", "Typ", type);
    // With an empty type no path is stored, because setEntry passes over an empty section name.
    settings.WriteText(type, "Exportpfad", utf8(Edit1->text()));
    // Spelled differently from the section FormShow reads, but the same one: section names match
    // without regard to ASCII case.
    settings.WriteNumber("ExportIntervall", "Intervall", interval);
    Form1->Timer1->setInterval(static_cast<uint32_t>(interval));
    close();
  });
}

void TForm2::BitBtn2Click() {
  runGuarded([this] { close(); });
}

void TForm2::FormClose() {
  // Deferred: the modal wait that showed the dialog still runs when it closes.
  deleteLater();
}

}  // namespace punchvane
