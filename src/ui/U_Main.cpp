/*
 * Builds the main window and ties the timed export to it. Timer1 starts the cycle, which reports
 * back through WindowMessagePump so that the window keeps repainting and answering while it works;
 * Timer2 refreshes the status line every second. The grid shows the query through Datasource1,
 * which is detached before a cycle and synchronized during and after it. The first showEvent
 * prepares the query and takes the interval from Konfig.ini. Events handled in the middle of a
 * cycle can call the handlers here again, so they must allow for that.
 */
#include "ui/U_Main.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <optional>
#include <string>

#include "db/connection_settings.h"
#include "export/export_files.h"
#include "util/line_file.h"
#include "export/regional_settings.h"
#include "settings/program_dir.h"
#include "settings/settings_file.h"
#include "ui/F_Konfig.h"
#include "ui/error_report.h"
#include "ui/pictures.h"
#include "ui/qt_export_timer.h"
#include "ui/query_table_model.h"

namespace punchvane {

// Set at the end of the constructor and cleared by the destructor; the parameter dialog reaches
// Timer1 through it.
TForm1* Form1 = nullptr;

namespace {

// Captions, places and sizes of the main window, in pixels.
namespace layout {
constexpr const char* kCaption = "Kestrolan Punchvane";
constexpr int kClientWidth = 809;
constexpr int kClientHeight = 469;
constexpr int kPanelHeight = 26;
constexpr int kStatusBarHeight = 23;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 26;

constexpr const char* kParameterCaption = "Parameter";  // BitBtn1
constexpr int kParameterLeft = 0;
constexpr const char* kStopCaption = "Stop";  // Button1
constexpr const char* kStartCaption = "Start";
constexpr int kRunControlLeft = 74;
constexpr int kImageLeft = 400;
constexpr int kImageTop = 2;
constexpr const char* kVersionCaption = "V: 1.2";  // Label1
constexpr int kVersionTop = 5;
constexpr const char* kEndCaption = "Ende";  // BitBtn2
// BitBtn2 keeps its right edge on the panel's right edge; Label1 keeps its place left of it
// (763 beside 806 at a width of 881, where the button first lies fully in view).
constexpr int kVersionBeforeEnd = 806 - 763;
constexpr int kProgressWidth = 160;

// Holds until FormShow has read the stored interval, and stays in force if that fails.
constexpr uint32_t kExportInterval = 10000;  // Timer1 at creation
constexpr int kStatusInterval = 1000;        // Timer2
}  // namespace layout

constexpr const char* kKonfigFileName = "Konfig.ini";
constexpr const char* kStartupFailurePrefix = "Fehler in der Routine onshow: ";

const Clock& systemClock() {
  // Static, so the reference handed out stays valid after the function returns.
  static const SystemClock clock;
  return clock;
}

QPushButton* makeButton(QWidget* parent, const char* caption, int left) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setGeometry(left, 0, layout::kButtonWidth, layout::kButtonHeight);
  return button;
}

}  // namespace

// Brings the grid in line with the query before events are handled. Those events can include
// clicks and timer ticks, so handlers may run inside the caller's work; Timer1Timer turns away a
// tick that arrives this way.
void WindowMessagePump::processMessages() {
  form_.Datasource1->sync();
  // Posted paint requests are among the pending events, so the window repaints here as well.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void WindowMessagePump::progress(size_t done, size_t total) { form_.showProgress(done, total); }

TForm1::TForm1(QWidget* parent) : TForm1(systemClock(), parent) {}

// The connection settings are read while the members are made, so a failure there raises before
// any widget of the window exists. The cycle is given the same database and Timer1 that the window
// shows and controls.
TForm1::TForm1(const Clock& clock, QWidget* parent)
    : QWidget(parent),
      database(readConnectionSettings(programDir())),
      Timer1(new QtExportTimer(layout::kExportInterval, this)),
      Timer2(new QTimer(this)),
      clock_(clock),
      pump_(*this),
      cycle_(database, *Timer1, pump_, clock) {
  buildWindow();
  connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
  connect(Timer1, &QtExportTimer::timeout, this, &TForm1::Timer1Timer);
  connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
  Timer2->start(layout::kStatusInterval);
  // Last, so that the global does not point to a half-built window if something above raises.
  Form1 = this;
}

TForm1::~TForm1() {
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::buildWindow() {
  setWindowTitle(QString::fromUtf8(layout::kCaption));
  resize(layout::kClientWidth, layout::kClientHeight);

  Panel1 = new QWidget(this);
  Panel1->setFixedHeight(layout::kPanelHeight);
  Panel1->installEventFilter(this);
  BitBtn1 = makeButton(Panel1, layout::kParameterCaption, layout::kParameterLeft);
  Button1 = makeButton(Panel1, layout::kStopCaption, layout::kRunControlLeft);
  Image1 = new QLabel(Panel1);
  Image1->setPixmap(logoPicture());
  Image1->setAlignment(Qt::AlignCenter);
  Image1->setGeometry(layout::kImageLeft, layout::kImageTop, Image1->pixmap().width(),
                      Image1->pixmap().height());
  Label1 = new QLabel(QString::fromUtf8(layout::kVersionCaption), Panel1);
  Label1->adjustSize();
  BitBtn2 = makeButton(Panel1, layout::kEndCaption, 0);
  // Provisional, as the layout has not sized Panel1 yet; its resize events place both controls
  // again through eventFilter.
  placeAnchoredControls();

  Datasource1 = new QueryTableModel(database.SQLQuery1, this);
  DBGrid1 = new QTableView(this);
  DBGrid1->setModel(Datasource1);
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->horizontalHeader()->setSectionsMovable(true);
  DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  DBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  DBGrid1->verticalHeader()->setMinimumWidth(12);
  DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);
  // Must follow setModel, which gives the view a new selection model; a connection to the earlier
  // one would receive nothing from this grid.
  connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          &TForm1::DBGrid1CurrentRowChanged);
  // A reset drops the columns and brings new ones, so their widths have to be fitted again.
  connect(Datasource1, &QAbstractItemModel::modelReset, this, &TForm1::fitGridColumns);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setFixedHeight(layout::kStatusBarHeight);
  StatusPanel1 = new QLabel(StatusBar1);
  StatusBar1->addWidget(StatusPanel1, 1);
  ProgressBar1 = new QProgressBar(StatusBar1);
  ProgressBar1->setFixedWidth(layout::kProgressWidth);
  ProgressBar1->setFormat(QStringLiteral("%v / %m"));
  ProgressBar1->hide();
  StatusBar1->addPermanentWidget(ProgressBar1);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(Panel1);
  // The stretch of 1 gives the grid all height that the fixed panel and status bar leave.
  column->addWidget(DBGrid1, 1);
  column->addWidget(StatusBar1);

  setTabOrder(BitBtn1, BitBtn2);
  setTabOrder(BitBtn2, Button1);
  setTabOrder(Button1, DBGrid1);
}

// Called again at each resize of Panel1. At a width of 809 the button starts at 809 - 75 = 734 and
// the label at 734 - 43 = 691.
void TForm1::placeAnchoredControls() {
  const int endLeft = Panel1->width() - layout::kButtonWidth;
  BitBtn2->move(endLeft, 0);
  Label1->move(endLeft - layout::kVersionBeforeEnd, layout::kVersionTop);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // Only looks on: the event still takes its normal course.
  if (watched == Panel1 && event->type() == QEvent::Resize) placeAnchoredControls();
  return QWidget::eventFilter(watched, event);
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Later show events must neither move the window back to the center nor prepare the query again.
  if (formShown_) return;
  formShown_ = true;
  if (const QScreen* screen = this->screen()) {
    // Subtracting half the window's size gives its top left corner: for a free area of 1920 x 1040
    // at the origin and a window of 809 x 469, (959, 519) - (404, 234) = (555, 285).
    move(screen->availableGeometry().center() - rect().center());
  }
  FormShow();
}

void TForm1::FormShow() {
  runGuarded([this] {
    // Keeps the message beyond the catch block, so that the grid is synchronized first, whether or
    // not the start succeeded.
    std::optional<std::string> failure;
    try {
      // If this raises, the settings are not read and Timer1 keeps its initial interval.
      database.prepareExportQuery();
      const SettingsFile settings(pathInDir(programDir(), kKonfigFileName));
      // Applied as read: a negative number becomes a large interval, as an unsigned timer takes it.
      Timer1->setInterval(
          static_cast<uint32_t>(settings.ReadNumber("ExportIntervall", "Intervall", 60000)));
    } catch (const std::exception& caught) {
      failure = caught.what();
    }
    Datasource1->sync();
    if (failure) {
      // The failure goes into a file in the program directory instead of the general error report.
      // Should this write raise as well, runGuarded takes over.
      writeLineFile(pathInDir(programDir(), kErrorFileName),
                    {std::string(kStartupFailurePrefix) + *failure});
    }
  });
}

void TForm1::BitBtn1Click() {
  runGuarded([this] {
    // Not deleted here: the dialog schedules its own deletion in FormClose once it has closed.
    Form2 = new TForm2(this);
    Form2->move(geometry().center() - Form2->rect().center());
    Form2->exec();
  });
}

void TForm1::BitBtn2Click() {
  runGuarded([this] { close(); });
}

void TForm1::Button1Click() {
  runGuarded([this] {
    // The caption serves as the state: "Stop" stands for a running timer. Timer1 itself is not
    // asked, so code that switches it elsewhere must change the caption too.
    if (Button1->text().toStdString() == layout::kStopCaption) {
      Timer1->setEnabled(false);
      Button1->setText(QString::fromUtf8(layout::kStartCaption));
    } else {
      Timer1->setEnabled(true);
      Button1->setText(QString::fromUtf8(layout::kStopCaption));
    }
  });
}

void TForm1::Timer1Timer() {
  // The cycle ignores a nested tick by itself; the grid must not be detached under the running one.
  if (cycle_.running()) return;
  runGuarded([this] {
    // Its destructor ends the cycle on every way out, also when an exception leaves the cycle. It
    // is made before the detach so that a failure there is followed by a sync as well.
    struct EndOfCycle {
      TForm1& form;
      ~EndOfCycle() { form.cycleEnded(); }
    } const endOfCycle{*this};
    Datasource1->detach();
    cycle_.Timer1Timer();
  });
}

// The seconds are cut to a whole number, so an interval of 12500 shows as "(running: 12 Sek.)".
void TForm1::Timer2Timer() {
  runGuarded([this] {
    std::string line = timeText(clock_.now(), RegionalSettings::fromLocale());
    if (Timer1->enabled()) {
      line += " (running: " + std::to_string(Timer1->interval() / 1000) + " Sek.)";
    } else {
      line += " (stopped)";
    }
    StatusPanel1->setText(QString::fromStdString(line));
  });
}

void TForm1::DBGrid1CurrentRowChanged(const QModelIndex& current, const QModelIndex&) {
  // -1 tells the model that no row is current, as after a reset.
  Datasource1->setCurrentRow(current.isValid() ? current.row() : -1);
}

void TForm1::fitGridColumns() {
  // The columns come anew with every opening of the query; size them to the rows in view.
  if (Datasource1->columnCount() > 0) DBGrid1->resizeColumnsToContents();
}

// Redraws only when there is something to see. With 10000 rows the step is 20, so after 0 the next
// value drawn is 20 or more; below 500 rows the division gives 0 and the step is raised to 1. The
// last value is drawn however small the step, and a hidden bar or a new total also forces a
// redraw. Counts beyond INT_MAX are cut to it, as the bar takes int.
void TForm1::showProgress(size_t done, size_t total) {
  if (total == 0) return;
  const int maximum = static_cast<int>(std::min<size_t>(total, INT_MAX));
  const int value = static_cast<int>(std::min<size_t>(done, static_cast<size_t>(maximum)));
  // The bar repaints at once on every new value; a step of 1/500 of the rows is enough to see.
  const int step = std::max(1, maximum / 500);
  const bool shown = ProgressBar1->isVisible() && ProgressBar1->maximum() == maximum;
  if (shown && value != maximum && value - ProgressBar1->value() < step) return;
  // Set before the value, because QProgressBar ignores a value outside its range.
  ProgressBar1->setMaximum(maximum);
  ProgressBar1->setValue(value);
  ProgressBar1->show();
}

// Called from a destructor, possibly while an exception is already unwinding the stack, so nothing
// may be raised from here; one that tried to leave would end the program. Hiding the bar makes the
// next cycle's first report draw it afresh.
void TForm1::cycleEnded() noexcept {
  Datasource1->sync();
  ProgressBar1->hide();
  ProgressBar1->reset();
}

}  // namespace punchvane
