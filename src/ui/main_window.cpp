#include "ui/main_window.h"

#include <QCloseEvent>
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
#include <stdexcept>
#include <string>

#include "db/connection_settings.h"
#include "export/export_files.h"
#include "export/regional_settings.h"
#include "export/settings_files.h"
#include "export/start_up.h"
#include "export/window_captions.h"
#include "settings/export_settings.h"
#include "settings/program_dir.h"
#include "ui/cycle_worker.h"
#include "ui/error_report.h"
#include "ui/parameter_dialog.h"
#include "ui/pictures.h"
#include "ui/qt_export_timer.h"
#include "ui/row_table_model.h"
#include "util/line_file.h"

namespace punchvane {

namespace {

// Captions, places and sizes of the main window, in pixels.
namespace layout {
constexpr const char* kCaption = mainWindowCaptions::kTitle;
constexpr int kClientWidth = 809;
constexpr int kClientHeight = 469;
constexpr int kPanelHeight = 26;
constexpr int kStatusBarHeight = 23;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 26;

constexpr const char* kParameterCaption = mainWindowCaptions::kParameter;
constexpr int kParameterLeft = 0;
constexpr int kRunControlLeft = 74;  // runButton, captioned by RunControl
constexpr int kImageLeft = 400;
constexpr int kImageTop = 2;
constexpr const char* kVersionCaption = mainWindowCaptions::kVersion;
constexpr int kVersionTop = 5;
constexpr const char* kEndCaption = mainWindowCaptions::kEnd;
// endButton keeps its right edge on the panel's right edge; versionLabel keeps its place left of it
// (763 beside 806 at a width of 881, where the button first lies fully in view).
constexpr int kVersionBeforeEnd = 806 - 763;
constexpr int kProgressWidth = 160;

constexpr uint32_t kExportInterval = 10000;  // exportTimer at creation
constexpr int kStatusInterval = 1000;        // statusTimer
}  // namespace layout

const Clock& systemClock() {
  static const SystemClock clock;
  return clock;
}

QPushButton* makeButton(QWidget* parent, const char* caption, int left) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setGeometry(left, 0, layout::kButtonWidth, layout::kButtonHeight);
  return button;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : MainWindow(systemClock(), parent) {}

MainWindow::MainWindow(const Clock& clock, QWidget* parent)
    : QWidget(parent),
      database(readConnectionSettings(programDir())),
      exportTimer(new QtExportTimer(layout::kExportInterval, this)),
      statusTimer(new QTimer(this)),
      clock_(clock),
      control_(*exportTimer),
      cycleWorker_(std::make_unique<CycleWorker>(database, clock)) {
  buildWindow();
  cycleThread_.setObjectName(QStringLiteral("export cycle"));
  cycleWorker_->moveToThread(&cycleThread_);
  connect(cycleWorker_.get(), &CycleWorker::rowsShown, this, &MainWindow::showRows,
          Qt::QueuedConnection);
  connect(cycleWorker_.get(), &CycleWorker::progressed, this, &MainWindow::showProgress,
          Qt::QueuedConnection);
  connect(cycleWorker_.get(), &CycleWorker::cycleEnded, this, &MainWindow::finishCycle,
          Qt::QueuedConnection);
  cycleThread_.start();
  connect(parameterButton, &QPushButton::clicked, this, &MainWindow::openParameterDialog);
  connect(runButton, &QPushButton::clicked, this, &MainWindow::toggleExport);
  connect(endButton, &QPushButton::clicked, this, &MainWindow::endProgram);
  connect(exportTimer, &QtExportTimer::timeout, this, &MainWindow::runExportCycle);
  connect(statusTimer, &QTimer::timeout, this, &MainWindow::refreshStatusLine);
  statusTimer->start(layout::kStatusInterval);
}

MainWindow::~MainWindow() {
  // Never cut short: a cycle that runs ends as it would have (files written, rows marked); one
  // asked for but not yet begun does not begin.
  cycleThread_.quit();
  cycleThread_.wait();
}

ParameterDialog* MainWindow::parameterDialog() const { return parameterDialog_.data(); }

void MainWindow::buildWindow() {
  setWindowTitle(QString::fromUtf8(layout::kCaption));
  resize(layout::kClientWidth, layout::kClientHeight);

  buttonPanel = new QWidget(this);
  buttonPanel->setFixedHeight(layout::kPanelHeight);
  buttonPanel->installEventFilter(this);
  parameterButton = makeButton(buttonPanel, layout::kParameterCaption, layout::kParameterLeft);
  runButton = makeButton(buttonPanel, control_.runCaption(), layout::kRunControlLeft);
  logo = new QLabel(buttonPanel);
  logo->setPixmap(logoPicture());
  logo->setAlignment(Qt::AlignCenter);
  logo->setGeometry(layout::kImageLeft, layout::kImageTop, logo->pixmap().width(),
                    logo->pixmap().height());
  versionLabel = new QLabel(QString::fromUtf8(layout::kVersionCaption), buttonPanel);
  versionLabel->adjustSize();
  endButton = makeButton(buttonPanel, layout::kEndCaption, 0);
  placeAnchoredControls();

  gridModel = new RowTableModel(this);
  grid = new QTableView(this);
  grid->setModel(gridModel);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->horizontalHeader()->setSectionsMovable(true);
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid->verticalHeader()->setMinimumWidth(12);
  grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
  connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          &MainWindow::gridCurrentRowChanged);
  connect(gridModel, &QAbstractItemModel::modelReset, this, &MainWindow::fitGridColumns);

  statusBar = new QStatusBar(this);
  statusBar->setFixedHeight(layout::kStatusBarHeight);
  statusLine = new QLabel(statusBar);
  statusBar->addWidget(statusLine, 1);
  progressBar = new QProgressBar(statusBar);
  progressBar->setFixedWidth(layout::kProgressWidth);
  progressBar->setFormat(QStringLiteral("%v / %m"));
  progressBar->hide();
  statusBar->addPermanentWidget(progressBar);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buttonPanel);
  column->addWidget(grid, 1);
  column->addWidget(statusBar);

  setTabOrder(parameterButton, endButton);
  setTabOrder(endButton, runButton);
  setTabOrder(runButton, grid);
}

void MainWindow::placeAnchoredControls() {
  const int endLeft = buttonPanel->width() - layout::kButtonWidth;
  endButton->move(endLeft, 0);
  versionLabel->move(endLeft - layout::kVersionBeforeEnd, layout::kVersionTop);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == buttonPanel && event->type() == QEvent::Resize) placeAnchoredControls();
  return QWidget::eventFilter(watched, event);
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (formShown_) return;
  formShown_ = true;
  if (const QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  startUp();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!control_.requestEnd()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void MainWindow::startUp() {
  runGuarded([this] {
    // Nothing is read without both settings files: the export waits for them, and the status
    // line says what is missing until refreshStatusLine() finds them there.
    if (const std::optional<std::string> missing = missingSettingsFiles(programDir())) {
      if (control_.holdForSettings(*missing)) {
        runButton->setText(QString::fromUtf8(control_.runCaption()));
        writeStartupFailure(*missing);
        reportWarning(*missing);
      }
      return;
    }
    std::optional<std::string> failure;
    try {
      if (control_.heldForSettings()) {
        database.useSettings(readConnectionSettings(programDir()));
        control_.releaseSettingsHold();
        runButton->setText(QString::fromUtf8(control_.runCaption()));
      }
      gridModel->show(punchvane::startUp(database, StartUpRows::Fetch));
      // The service's rule: a value below 1000 raised to it, the default for one of 0 or below.
      const IntervalSetting interval = readIntervalSetting();
      exportTimer->setInterval(static_cast<uint32_t>(interval.effective()));
      if (const std::string warning = interval.warning(); !warning.empty()) {
        reportWarning(warning);
      }
    } catch (const std::exception& caught) {
      failure = caught.what();
    }
    if (failure) {
      writeStartupFailure(*failure);
    }
  });
}

void MainWindow::openParameterDialog() {
  runGuarded([this] {
    parameterDialog_ = new ParameterDialog(*exportTimer, this);
    parameterDialog_->move(geometry().center() - parameterDialog_->rect().center());
    parameterDialog_->exec();
  });
}

void MainWindow::endProgram() {
  runGuarded([this] { close(); });
}

void MainWindow::toggleExport() {
  runGuarded([this] {
    control_.toggleExport();
    runButton->setText(QString::fromUtf8(control_.runCaption()));
  });
}

void MainWindow::runExportCycle() {
  runGuarded([this] {
    if (!control_.beginCycle()) return;
    emit cycleBegun();
    QMetaObject::invokeMethod(cycleWorker_.get(), &CycleWorker::run, Qt::QueuedConnection);
  });
}

void MainWindow::refreshStatusLine() {
  // The files the export waits for are looked for every second, so that writing them is enough.
  if (control_.heldForSettings() && !control_.cycleRunning()) startUp();
  runGuarded([this] {
    statusLine->setText(
        QString::fromStdString(control_.statusLine(clock_.now(), RegionalSettings::fromLocale())));
  });
}

void MainWindow::gridCurrentRowChanged(const QModelIndex& current, const QModelIndex&) {
  gridModel->setCurrentRow(current.isValid() ? current.row() : -1);
}

void MainWindow::fitGridColumns() {
  // The columns come anew with every snapshot; size them to the rows in view.
  if (gridModel->columnCount() > 0) grid->resizeColumnsToContents();
}

void MainWindow::showRows(const std::shared_ptr<const FetchedRows>& rows) { gridModel->show(rows); }

void MainWindow::showProgress(qulonglong done, qulonglong total) {
  const int maximum = static_cast<int>(std::min<qulonglong>(total, INT_MAX));
  progressBar->setMaximum(maximum);
  progressBar->setValue(static_cast<int>(std::min<qulonglong>(done, maximum)));
  progressBar->show();
}

void MainWindow::finishCycle(const CycleReport& report) {
  runGuarded([&] {
    const CycleEnd end = control_.endCycle(report);
    if (end.clearGrid) gridModel->show(nullptr);
    progressBar->hide();
    progressBar->reset();
    runButton->setText(QString::fromUtf8(control_.runCaption()));
    // A warning box holds up nothing, so a cycle that goes on never waits for the operator.
    for (const std::string& warning : end.warnings) reportWarning(warning);
    if (end.failure) throw std::runtime_error(*end.failure);
  });
  emit cycleFinished();
  if (control_.endRequested()) close();
}

}  // namespace punchvane
