// The main window: the grid over the pending bookings, the buttons "Parameter", "Stop" and
// "Ende", the status line, and the two timers whose ticks run the export cycle and refresh the
// status line. It owns every long-lived object of the program.
#pragma once

#include <QModelIndex>
#include <QPointer>
#include <QWidget>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "db/attendance_database.h"
#include "export/export_cycle.h"
#include "util/date_time.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTableView;
class QTimer;

namespace punchvane {

class ParameterDialog;
class QtExportTimer;
class RowTableModel;
class MainWindow;

// A cycle that runs in the window: the grid shows the rows it fetched, the progress bar the rows
// done, and pending messages are processed whenever it yields.
class WindowCycleObserver final : public CycleObserver {
 public:
  explicit WindowCycleObserver(MainWindow& form) : form_(form) {}
  void rowsFetched(const std::shared_ptr<const FetchedRows>& rows) override;
  void progress(size_t done, size_t total) override;
  void yield() override;

 private:
  MainWindow& form_;
};

// Every handler runs guarded: a failure that leaves it goes to the general error report
// (ui/error_report.h). The widgets and timers are public so that tests can reach them.
class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // Reads Datenbank.ini in programDir for the connection (raises when it cannot be read).
  // exportTimer (10000 ms) and statusTimer (1000 ms) run from here on.
  explicit MainWindow(QWidget* parent = nullptr);
  // As above, taking the time of day for the status line and the export cycle from `clock`, which
  // must outlive the window.
  explicit MainWindow(const Clock& clock, QWidget* parent = nullptr);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Runs once, on the first show: the start-up (export/start_up.h), its rows into the grid, and
  // sets exportTimer's interval from Konfig.ini. Any failure of these steps
  // is written as the one line "Fehler in der Routine onshow: <text>" to fehler.txt in programDir.
  void startUp();
  // "Parameter": a new ParameterDialog on the export timer, centred on this window, shown
  // modally; it frees itself.
  void openParameterDialog();
  // "Ende": closes the window, which ends the program once the running handler has returned.
  void endProgram();
  // The run control: caption "Stop" switches exportTimer off and reads "Start" after; anything else
  // switches it on and reads "Stop".
  void toggleExport();
  // One export cycle, with exportTimer off while it runs; on again only after a completed cycle,
  // so a failed or early ended one leaves the export stopped. A failure goes to the error report;
  // each of the settings' warnings goes to a warning box (reportWarning) with the first cycle that
  // has it. A tick that arrives while a cycle runs is ignored.
  void runExportCycle();
  // The status line: "<time> (running: <interval / 1000> Sek.)" or "<time> (stopped)".
  void refreshStatusLine();
  // The parameter dialog while it is open; nullptr otherwise.
  ParameterDialog* parameterDialog() const;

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

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class WindowCycleObserver;

  void buildWindow();
  void placeAnchoredControls();
  void gridCurrentRowChanged(const QModelIndex& current, const QModelIndex& previous);
  void fitGridColumns();
  void showProgress(size_t done, size_t total);
  // Leaves the grid, the progress bar and the export timer as they belong after `report`.
  void cycleEnded(const CycleReport& report);
  // Shows each of the settings' warnings that the cycle before did not have.
  void showSettingsWarnings(const std::vector<std::string>& warnings);

  const Clock& clock_;
  WindowCycleObserver observer_;
  ExportCycle cycle_;
  bool formShown_ = false;
  QPointer<ParameterDialog> parameterDialog_;
  std::vector<std::string> shownSettingsWarnings_;  // the settings' warnings last shown
};

}  // namespace punchvane
