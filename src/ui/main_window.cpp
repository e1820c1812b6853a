/*
 * Builds the main window and links three parties: the widgets, the presenter that decides, and the
 * worker that exports on cycleThread_. Clicks, ticks and close requests go to the presenter, which
 * answers through the view overrides, such as startCycle() or setStatusText(). A cycle is started
 * by a queued call to the worker; its rows, progress and report return as queued signals, so the
 * widgets are touched on the window's thread alone. Start-up waits for the first show event, and
 * destruction waits for the cycle thread.
 */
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
#include <string>
#include <utility>

#include "db/connection_settings.h"
#include "settings/program_dir.h"
#include "ui/cycle_worker.h"
#include "ui/error_report.h"
#include "ui/parameter_dialog.h"
#include "ui/pictures.h"
#include "ui/qt_export_timer.h"
#include "ui/row_table_model.h"
#include "window/window_captions.h"
#include "window/window_layout.h"

namespace punchvane {

namespace {

namespace layout {
using namespace mainWindowLayout;
}  // namespace layout

QPushButton* makeButton(QWidget* parent, const char* caption, int left) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setGeometry(left, 0, layout::kButtonWidth, layout::kButtonHeight);
  return button;
}

}  // namespace

MainWindow::MainWindow(const Clock& clock, Platform& platform, ConnectionProbes& probes,
                       QWidget* parent)
    : QWidget(parent),
      database(readConnectionSettings(programDir(), platform, probes), platform, probes),
      exportTimer(new QtExportTimer(layout::kExportInterval, this)),
      statusTimer(new QTimer(this)),
      platform_(platform),
      presenter_(*this, *exportTimer, database, clock, platform, probes),
      cycleWorker_(std::make_unique<CycleWorker>(database, clock, platform)) {
  // Comes before the connects, which need the buttons it creates. It asks presenter_ for the run
  // button's caption, so the presenter has to be constructed by then.
  buildWindow();
  cycleThread_.setObjectName(QStringLiteral("export cycle"));
  // Works only because the worker has no parent: Qt refuses to move an object that has one to
  // another thread.
  cycleWorker_->moveToThread(&cycleThread_);
  // Queued delivery runs the three receivers in the window's event loop, in the order of emission,
  // so the report of a cycle arrives after its rows and progress.
  connect(
      cycleWorker_.get(), &CycleWorker::rowsShown, this,
      [this](const std::shared_ptr<const FetchedRows>& rows) { showRows(rows); },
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
  // Destroying a QThread that still runs is fatal, and the worker, destroyed with the members
  // right after this body, must no longer be executing.
  cycleThread_.wait();
}

// Turns null by itself once the dialog is deleted, because QPointer tracks the object.
ParameterDialog* MainWindow::parameterDialog() const { return parameterDialog_.data(); }

void MainWindow::buildWindow() {
  setWindowTitle(QString::fromUtf8(mainWindowCaptions::kTitle));
  resize(layout::kClientWidth, layout::kClientHeight);

  buttonPanel = new QWidget(this);
  buttonPanel->setFixedHeight(layout::kPanelHeight);
  // The layout resizes the panel, so the filter watches the panel's own Resize events to keep the
  // right-hand controls in place.
  buttonPanel->installEventFilter(this);
  parameterButton = makeButton(buttonPanel, mainWindowCaptions::kParameter, layout::kParameterLeft);
  runButton = makeButton(buttonPanel, presenter_.runCaption(), layout::kRunControlLeft);
  logo = new QLabel(buttonPanel);
  logo->setPixmap(logoPicture());
  logo->setAlignment(Qt::AlignCenter);
  logo->setGeometry(layout::kImageLeft, layout::kImageTop, logo->pixmap().width(),
                    logo->pixmap().height());
  versionLabel = new QLabel(QString::fromUtf8(mainWindowCaptions::kVersion), buttonPanel);
  versionLabel->adjustSize();
  // The left edge of 0 is provisional; placeAnchoredControls() sets the real one, and needs
  // versionLabel and endButton to exist.
  endButton = makeButton(buttonPanel, mainWindowCaptions::kEnd, 0);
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
  // Must follow setModel(), which gives the grid a new selection model; a connection made earlier
  // would stay with the old one.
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

  // Sets the keyboard order explicitly, because it differs from the order of creation: the end
  // button comes before the run button.
  setTabOrder(parameterButton, endButton);
  setTabOrder(endButton, runButton);
  setTabOrder(runButton, grid);
}

void MainWindow::placeAnchoredControls() {
  const int endLeft = buttonPanel->width() - layout::kButtonWidth;
  endButton->move(endLeft, 0);
  versionLabel->move(endLeft - layout::kVersionBeforeEnd, layout::kVersionTop);
}

// Passes on the base class's result instead of consuming the event, so the panel still handles its
// own resize.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == buttonPanel && event->type() == QEvent::Resize) placeAnchoredControls();
  return QWidget::eventFilter(watched, event);
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (formShown_) return;
  // Set before startUp(), so that a further show event, even one arriving during start-up, does
  // not run it again.
  formShown_ = true;
  if (const QScreen* screen = this->screen()) {
    // Subtracting the window's own centre gives its top left corner: on a free area of 1920 x 1040
    // at the origin, an 800 x 600 window goes to (959 - 399, 519 - 299) = (560, 220).
    move(screen->availableGeometry().center() - rect().center());
  }
  startUp();
}

// Ignoring the event keeps the window open. closeWindow() leads back here too, so a close that the
// presenter itself asks for also has to pass requestEnd().
void MainWindow::closeEvent(QCloseEvent* event) {
  if (!presenter_.requestEnd()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void MainWindow::startUp() { presenter_.startUp(); }

void MainWindow::openParameterDialog() { presenter_.openParameterDialog(); }

void MainWindow::showParameterDialog() {
  parameterDialog_ = new ParameterDialog(*exportTimer, platform_, this);
  parameterDialog_->move(geometry().center() - parameterDialog_->rect().center());
  // Runs a nested event loop, in which timer ticks and worker signals are still handled. The
  // dialog schedules its own deletion on closing, so nothing may use it afterwards.
  parameterDialog_->exec();
}

void MainWindow::endProgram() { presenter_.endProgram(); }

void MainWindow::toggleExport() { presenter_.toggleExport(); }

void MainWindow::runExportCycle() { presenter_.runExportCycle(); }

// Emits cycleBegun() before queueing the call, so directly connected listeners hear of the start
// before any result. The queued call runs on the worker's thread; a direct one would block the
// window for the whole cycle.
void MainWindow::startCycle() {
  emit cycleBegun();
  QMetaObject::invokeMethod(cycleWorker_.get(), &CycleWorker::run, Qt::QueuedConnection);
}

void MainWindow::refreshStatusLine() {
  presenter_.regionalSettingsChanged();
  presenter_.refreshStatusLine();
}

void MainWindow::setRunCaption(const char* caption) {
  runButton->setText(QString::fromUtf8(caption));
}

void MainWindow::setStatusText(const std::string& text) {
  statusLine->setText(QString::fromStdString(text));
}

void MainWindow::gridCurrentRowChanged(const QModelIndex& current, const QModelIndex&) {
  // Without a current row the index is invalid, and the model is given -1.
  gridModel->setCurrentRow(current.isValid() ? current.row() : -1);
}

void MainWindow::fitGridColumns() {
  // The columns come anew with every snapshot; size them to the rows in view.
  if (gridModel->columnCount() > 0) grid->resizeColumnsToContents();
}

void MainWindow::showRows(std::shared_ptr<const FetchedRows> rows) {
  gridModel->show(std::move(rows));
}

// QProgressBar counts in int, so both numbers are capped: a total of 3000000000 becomes
// 2147483647, and done never exceeds that maximum. The maximum is set first because the bar
// ignores a value outside its range.
void MainWindow::showProgress(qulonglong done, qulonglong total) {
  const int maximum = static_cast<int>(std::min<qulonglong>(total, INT_MAX));
  progressBar->setMaximum(maximum);
  progressBar->setValue(static_cast<int>(std::min<qulonglong>(done, maximum)));
  progressBar->show();
}

void MainWindow::hideProgress() {
  progressBar->hide();
  progressBar->reset();
}

}  // namespace punchvane
