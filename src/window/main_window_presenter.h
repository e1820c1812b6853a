// The main window's logic without a window toolkit: the start-up and what it shows, the run
// button, the start and the end of an export cycle, the status line and the end of the program.
// A toolkit's main window draws through WindowView and forwards its events here; what is decided
// about the export itself is RunControl's (run_control.h).
#pragma once

#include <cstdint>

#include "db/attendance_database.h"
#include "export/export_cycle.h"
#include "export/regional_settings.h"
#include "util/date_time.h"
#include "window/export_timer.h"
#include "window/run_control.h"
#include "window/window_view.h"

namespace punchvane {

// Not thread-safe: the window's own thread calls every function. Every handler runs guarded (a
// failure goes to the general error report, error_report.h). `view`, `timer`, `database`, `clock`
// `platform` (through which it reads the settings files and the locale) and `probes` (with which
// Datenbank.ini's warnings are decided) must outlive it.
class MainWindowPresenter {
 public:
  MainWindowPresenter(WindowView& view, ExportTimer& timer, AttendanceDatabase& database,
                      const Clock& clock, Platform& platform, ConnectionProbes& probes)
      : view_(view),
        timer_(timer),
        database_(database),
        clock_(clock),
        platform_(platform),
        probes_(probes),
        control_(timer),
        regional_(RegionalSettings::fromLocale(platform)) {}

  // Runs on the first show and while the export waits for a settings file: the start-up
  // (export/start_up.h), its rows into the grid, and the export timer's interval from
  // Konfig.ini. A missing settings file holds the export (told once in a warning); any failure of
  // these steps is written as the one line "Fehler in der Routine onshow: <text>" to fehler.txt
  // in programDir.
  void startUp();
  // The run button: RunControl::toggleExport, then its caption.
  void toggleExport();
  // A tick of the export timer: starts one cycle (WindowView::startCycle) unless one runs or the
  // program is to end.
  void runExportCycle();
  // The status line's tick: "<time> (running: <interval / 1000> Sek.)" or "<time> (stopped)", in
  // the regional settings last read; first looks again for the settings files the export waits
  // for.
  void refreshStatusLine();
  // Reads the regional settings anew. The Qt window does so each second (a glibc locale tells no
  // change); the Win32 window when the system announces a change ("intl"), because Wine's user
  // locale read later can differ from the one the program started in.
  void regionalSettingsChanged() { regional_ = RegionalSettings::fromLocale(platform_); }
  // The cycle begun last has ended with `report`: the grid, the progress bar and the run button as
  // they belong after it, its warnings in boxes, its failure in the error report; then the window
  // closes when that was asked while it ran.
  void finishCycle(const CycleReport& report);
  // "Parameter" and "Ende".
  void openParameterDialog();
  void endProgram();
  // The window is asked to close: true when it may close now (no cycle runs).
  bool requestEnd() { return control_.requestEnd(); }

  const char* runCaption() const { return control_.runCaption(); }
  bool cycleRunning() const { return control_.cycleRunning(); }

 private:
  WindowView& view_;
  ExportTimer& timer_;
  AttendanceDatabase& database_;
  const Clock& clock_;
  Platform& platform_;
  ConnectionProbes& probes_;
  RunControl control_;
  RegionalSettings regional_;
};

}  // namespace punchvane
