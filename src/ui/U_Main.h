// The main window TForm1: the grid over the export query, the buttons "Parameter", "Stop" and
// "Ende", the status line, and the two timers whose ticks run the export cycle and refresh the
// status line. It owns every long-lived object of the program.
#pragma once

#include <QModelIndex>
#include <QWidget>
#include <cstddef>

#include "db/attendance_database.h"
#include "util/date_time.h"
#include "export/export_cycle.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTableView;
class QTimer;

namespace punchvane {

class QtExportTimer;
class QueryTableModel;
class TForm1;

// The message pump of a cycle that runs in the window: the grid follows the export query, the
// progress bar shows the rows done, and pending messages are processed.
class WindowMessagePump final : public MessagePump {
 public:
  explicit WindowMessagePump(TForm1& form) : form_(form) {}
  void processMessages() override;
  void progress(size_t done, size_t total) override;

 private:
  TForm1& form_;
};

// Every handler runs guarded: a failure that leaves it goes to the general error report
// (ui/error_report.h). The components are public, named as the program names them, so the
// parameter dialog can reach Timer1 and tests can reach the rest.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // Reads Datenbank.ini in programDir for the connection (raises when it cannot be read) and sets
  // the global Form1 to this window. Timer1 (10000 ms) and Timer2 (1000 ms) run from here on.
  explicit TForm1(QWidget* parent = nullptr);
  // As above, taking the time of day for the status line and the export cycle from `clock`, which
  // must outlive the window.
  explicit TForm1(const Clock& clock, QWidget* parent = nullptr);
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // Runs once, on the first show: connects, opens the export query for the grid with the
  // start-up statement and sets Timer1's interval from Konfig.ini. Any failure of these steps is
  // written as the one line "Fehler in der Routine onshow: <text>" to fehler.txt in programDir.
  void FormShow();
  // "Parameter": a new TForm2, centred on this window, shown modally; it frees itself.
  void BitBtn1Click();
  // "Ende": closes the window, which ends the program once the running handler has returned.
  void BitBtn2Click();
  // The run control: caption "Stop" switches Timer1 off and reads "Start" after; anything else
  // switches it on and reads "Stop".
  void Button1Click();
  // One export cycle. A tick that arrives while a cycle runs is ignored.
  void Timer1Timer();
  // The status line: "<time> (running: <interval / 1000> Sek.)" or "<time> (stopped)".
  void Timer2Timer();

  AttendanceDatabase database;  // MySQL50Connection1, SQLTransaction1, SQLQuery1, SQLQuery2

  QWidget* Panel1 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* Button1 = nullptr;
  QLabel* Image1 = nullptr;
  QLabel* Label1 = nullptr;
  QPushButton* BitBtn2 = nullptr;
  QTableView* DBGrid1 = nullptr;
  QueryTableModel* Datasource1 = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QLabel* StatusPanel1 = nullptr;        // the status bar's one panel: the status line
  QProgressBar* ProgressBar1 = nullptr;  // beside the panel while a cycle exports
  QtExportTimer* Timer1 = nullptr;
  QTimer* Timer2 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class WindowMessagePump;

  void buildWindow();
  void placeAnchoredControls();
  void DBGrid1CurrentRowChanged(const QModelIndex& current, const QModelIndex& previous);
  void fitGridColumns();
  void showProgress(size_t done, size_t total);
  // Leaves the grid and the progress bar as they belong between cycles; raises nothing.
  void cycleEnded() noexcept;

  const Clock& clock_;
  WindowMessagePump pump_;
  ExportCycle cycle_;
  bool formShown_ = false;
};

// The main window, set while one exists (the last one created).
extern TForm1* Form1;

}  // namespace punchvane
