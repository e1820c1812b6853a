// The main window: the grid over the export query, the buttons "Parameter", "Stop" and
// "Ende", the status line, and the two timers whose ticks run the export cycle and refresh the
// status line. It owns every long-lived object of the program.
#pragma once

#include <QModelIndex>
#include <QPointer>
#include <QWidget>
#include <cstddef>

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
class QueryTableModel;
class MainWindow;

// The message pump of a cycle that runs in the window: the grid follows the export query, the
// progress bar shows the rows done, and pending messages are processed.
class WindowMessagePump final : public MessagePump {
 public:
  explicit WindowMessagePump(MainWindow& form) : form_(form) {}
  void processMessages() override;
  void progress(size_t done, size_t total) override;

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

  // Runs once, on the first show: connects, opens the export query for the grid with the
  // start-up statement and sets exportTimer's interval from Konfig.ini. Any failure of these steps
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
  // One export cycle. A tick that arrives while a cycle runs is ignored.
  void runExportCycle();
  // The status line: "<time> (running: <interval / 1000> Sek.)" or "<time> (stopped)".
  void refreshStatusLine();
  // The parameter dialog while it is open; nullptr otherwise.
  ParameterDialog* parameterDialog() const;

  AttendanceDatabase database;  // connection, transaction, exportQuery, reexportQuery

  QWidget* buttonPanel = nullptr;
  QPushButton* parameterButton = nullptr;
  QPushButton* runButton = nullptr;
  QLabel* logo = nullptr;
  QLabel* versionLabel = nullptr;
  QPushButton* endButton = nullptr;
  QTableView* grid = nullptr;
  QueryTableModel* gridModel = nullptr;
  QStatusBar* statusBar = nullptr;
  QLabel* statusLine = nullptr;         // the status bar's one panel: the status line
  QProgressBar* progressBar = nullptr;  // beside the panel while a cycle exports
  QtExportTimer* exportTimer = nullptr;
  QTimer* statusTimer = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class WindowMessagePump;

  void buildWindow();
  void placeAnchoredControls();
  void gridCurrentRowChanged(const QModelIndex& current, const QModelIndex& previous);
  void fitGridColumns();
  void showProgress(size_t done, size_t total);
  // Leaves the grid and the progress bar as they belong between cycles; raises nothing.
  void cycleEnded() noexcept;

  const Clock& clock_;
  WindowMessagePump pump_;
  ExportCycle cycle_;
  bool formShown_ = false;
  QPointer<ParameterDialog> parameterDialog_;
};

}  // namespace punchvane
