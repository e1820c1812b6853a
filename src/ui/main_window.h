// The main window: the grid over the pending bookings, the buttons "Parameter", "Stop" and
// "Ende", the status line, and the two timers whose ticks run the export cycle and refresh the
// status line. It owns every long-lived object of the program, the thread that runs the export
// cycles among them. It draws and forwards its events to MainWindowPresenter
// (window/main_window_presenter.h), which decides.
#pragma once

#include <QModelIndex>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <memory>

#include "db/attendance_database.h"
#include "db/fetched_rows.h"
#include "export/export_cycle.h"
#include "util/date_time.h"
#include "window/main_window_presenter.h"
#include "window/window_view.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTableView;
class QTimer;

namespace punchvane {

class CycleWorker;
class ParameterDialog;
class QtExportTimer;
class RowTableModel;

// Every handler runs guarded: a failure that leaves it goes to the general error report
// (ui/error_report.h). The widgets and timers are public so that tests can reach them.
class MainWindow : public QWidget, private WindowView {
  Q_OBJECT

 public:
  // Reads Datenbank.ini in programDir for the connection (raises when it cannot be read).
  // exportTimer (10000 ms) and statusTimer (1000 ms) run from here on, and so does the cycles'
  // thread. The time of day for the status line and the export cycle comes from `clock`; the
  // window, its dialogs and its cycles reach the system through `platform`, its connection through
  // `probes` as well. All three must outlive the window.
  MainWindow(const Clock& clock, Platform& platform, ConnectionProbes& probes,
             QWidget* parent = nullptr);
  // Waits for a cycle that runs to end: its files are written and its rows marked before the
  // window goes.
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Runs once, on the first show: the start-up (export/start_up.h), its rows into the grid, and
  // sets exportTimer's interval from Konfig.ini. Any failure of these steps
  // is written as the one line "Fehler in der Routine onshow: <text>" to fehler.txt in programDir.
  void startUp();
  // "Parameter": a new ParameterDialog on the export timer, centred on this window, shown
  // modally; it frees itself. A cycle that runs goes on; the next one reads what was applied.
  void openParameterDialog();
  // "Ende": closes the window, which ends the program; while a cycle runs, the window stays until
  // it has ended and closes then (closeEvent).
  void endProgram();
  // The run control: caption "Stop" switches exportTimer off and reads "Start" after; anything else
  // switches it on and reads "Stop".
  void toggleExport();
  // Starts one export cycle on the cycles' thread and returns; cycleBegun() says it started and
  // cycleFinished() that its end has been shown. exportTimer is off while it runs and on again
  // only after a completed cycle, so a failed or early ended one leaves the export stopped. A
  // failure goes to the error report; each of the settings' warnings goes to a warning box
  // (reportWarning) with the first cycle that has it. Does nothing while a cycle runs or once the
  // program is to end.
  void runExportCycle();
  bool cycleRunning() const { return presenter_.cycleRunning(); }
  // The status line: "<time> (running: <interval / 1000> Sek.)" or "<time> (stopped)".
  void refreshStatusLine();
  // The parameter dialog while it is open; nullptr otherwise.
  ParameterDialog* parameterDialog() const;

  // Used by start-up on the window's thread and by the cycles on theirs, never at once: start-up
  // runs before the first cycle.
  AttendanceDatabase database;

  QWidget* buttonPanel = nullptr;
  QPushButton* parameterButton = nullptr;
  QPushButton* runButton = nullptr;
  QLabel* logo = nullptr;
  QLabel* versionLabel = nullptr;
  QPushButton* endButton = nullptr;
  QTableView* grid = nullptr;
  RowTableModel* gridModel = nullptr;  // what start-up or the last cycle left to show
  QStatusBar* statusBar = nullptr;
  QLabel* statusLine = nullptr;         // the status bar's one panel: the status line
  QProgressBar* progressBar = nullptr;  // beside the panel while a cycle exports
  QtExportTimer* exportTimer = nullptr;
  QTimer* statusTimer = nullptr;

 signals:
  void cycleBegun();
  void cycleFinished();

 protected:
  void showEvent(QShowEvent* event) override;
  // While a cycle runs the window stays open and closes once the cycle has ended.
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildWindow();
  void placeAnchoredControls();
  void gridCurrentRowChanged(const QModelIndex& current, const QModelIndex& previous);
  void fitGridColumns();
  void showProgress(qulonglong done, qulonglong total);
  void finishCycle(const CycleReport& report) { presenter_.finishCycle(report); }

  // The view that the presenter draws through.
  void showRows(std::shared_ptr<const FetchedRows> rows) override;
  void setRunCaption(const char* caption) override;
  void setStatusText(const std::string& text) override;
  void hideProgress() override;
  void startCycle() override;
  void showParameterDialog() override;
  void closeWindow() override { QWidget::close(); }
  void cycleEndShown() override { emit cycleFinished(); }

  Platform& platform_;
  MainWindowPresenter presenter_;
  bool formShown_ = false;
  QPointer<ParameterDialog> parameterDialog_;
  QThread cycleThread_;
  std::unique_ptr<CycleWorker> cycleWorker_;  // lives on cycleThread_
};

}  // namespace punchvane
