// Windows only: the main window on the Win32 controls, the same window as the Qt one on Linux:
// the grid over the pending bookings (a virtual ListView), the buttons "Parameter", "Stop" and
// "Ende", the logo and the version, the status bar, and the two timers whose ticks run the export
// cycle and refresh the status line. It draws and forwards its events to MainWindowPresenter
// (window/main_window_presenter.h), as the Qt window does; the cycle runs on a CycleThread.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "db/attendance_database.h"
#include "db/fetched_rows.h"
#include "export/export_cycle.h"
#include "util/date_time.h"
#include "window/main_window_presenter.h"
#include "window/window_view.h"
#include "winui/row_grid.h"
#include "winui/win32_export_timer.h"

namespace punchvane {

class CycleThread;

// Every handler runs guarded: a failure that leaves it goes to the general error report
// (winui/error_report.h). The window's class name is kMainWindowClass.
class MainWindow : private WindowView {
 public:
  // Reads Datenbank.ini in programDir for the connection (raises when it cannot be read). `clock`
  // gives the time of day for the status line and the cycles; the window, its dialog and its cycles
  // reach the system through `platform`, its connection through `probes` as well. All three must
  // outlive the window.
  MainWindow(const Clock& clock, Platform& platform, ConnectionProbes& probes);
  // Waits for a cycle that runs to end: its files are written and its rows marked first.
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates the window at its size for the monitor's DPI, centred on the monitor, shows it and
  // runs the start-up (export/start_up.h): its rows into the grid and the export timer's interval
  // from Konfig.ini. A failure of these steps is written as the one line
  // "Fehler in der Routine onshow: <text>" to fehler.txt in programDir.
  void show(int showCommand);
  HWND handle() const { return window_; }

 private:
  static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  void buildControls();
  // Fonts and places for the window's DPI.
  void applyDpi(UINT dpi);
  void placeControls();
  void placeStatusParts();
  int scaled(int pixels) const;

  void paintLogo(HDC dc);

  // The view that the presenter draws through, in the order of the presenter's handlers.
  void closeWindow() override;
  void showParameterDialog() override;
  void setRunCaption(const char* caption) override;
  void startCycle() override;
  void setStatusText(const std::string& text) override;
  void showRows(std::shared_ptr<const FetchedRows> rows) override;
  // The progress bar in the status bar, shown while a cycle exports.
  void showProgress(size_t done, size_t total);
  void hideProgress() override;

  // Used by start-up on the window's thread and by the cycles on theirs, never at once: start-up
  // runs before the first cycle.
  AttendanceDatabase database_;
  const Clock& clock_;
  Platform& platform_;
  Win32ExportTimer exportTimer_;
  MainWindowPresenter presenter_;

  HWND window_ = nullptr;
  HWND parameterButton_ = nullptr;
  HWND runButton_ = nullptr;
  HWND versionLabel_ = nullptr;
  HWND endButton_ = nullptr;
  std::unique_ptr<RowGrid> grid_;
  HWND statusBar_ = nullptr;
  HWND progressBar_ = nullptr;  // in the status bar while a cycle exports
  bool progressShown_ = false;
  HFONT font_ = nullptr;
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;

  bool dialogOpen_ = false;

  std::unique_ptr<CycleThread> cycleThread_;  // last: joined before anything above goes
};

// The window class of the main window, by which a person's tools (and the tests) find it.
inline constexpr const wchar_t* kMainWindowClass = L"PunchvaneMainWindow";

}  // namespace punchvane
