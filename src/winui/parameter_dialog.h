// Windows only: the parameter dialog on the Win32 controls, the same dialog as the Qt one: export
// type, the export directory kept for that type (with a folder chooser) and the export interval
// in a spin field, read from Konfig.ini when shown and written back by "Übernehmen", which also
// sets the export timer. What it reads, checks and writes is window/export_parameters.h.
#pragma once

#include <windows.h>

#include <string>

#include "platform/platform.h"

namespace punchvane {

class ExportTimer;

// A new instance for every opening, shown modally over its owner. Every handler runs guarded (a
// failure goes to the general error report). No button answers the Enter or the Escape key; the
// dialog closes by its buttons and its close box. The window's class name is
// kParameterDialogClass, its title inherited::kParameterDialogCaption.
class ParameterDialog {
 public:
  // `exportTimer` gets the new interval when the dialog is applied; Konfig.ini is read and written
  // through `platform`. Both must outlive the dialog.
  ParameterDialog(ExportTimer& exportTimer, Platform& platform, HWND owner);
  ~ParameterDialog();
  ParameterDialog(const ParameterDialog&) = delete;
  ParameterDialog& operator=(const ParameterDialog&) = delete;

  // Shows the dialog centred on its owner, with the owner disabled, fills the fields from
  // Konfig.ini and returns once it has closed.
  void run();

 private:
  static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void buildControls();
  void applyDpi(UINT dpi);
  int scaled(int pixels) const;

  // The fields from Konfig.ini in programDir: the type, the path stored for that type and the
  // interval in whole seconds (held to the field's range).
  void loadSettings();
  // Opens the folder chooser and puts its folder into the path field, also after a cancel.
  void chooseFolder();
  // "Übernehmen": writes the three entries, sets the interval on the export timer and closes.
  void apply();
  void close();
  // The seconds field's number by the field's rule (window/typed_seconds.h); any other text the
  // last value it showed.
  int enteredSeconds();
  void showSeconds(int seconds);

  ExportTimer& exportTimer_;
  Platform& platform_;
  HWND owner_;
  HWND window_ = nullptr;
  HWND applyButton_ = nullptr;
  HWND cancelButton_ = nullptr;
  HWND typeLabel_ = nullptr;
  HWND typeBox_ = nullptr;
  HWND pathLabel_ = nullptr;
  HWND pathEdit_ = nullptr;
  HWND folderButton_ = nullptr;
  HWND intervalLabel_ = nullptr;
  HWND secondsEdit_ = nullptr;
  HWND secondsSpin_ = nullptr;
  HWND secondsLabel_ = nullptr;
  HFONT font_ = nullptr;
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  int shownSeconds_;
  std::wstring chosenFolder_;  // the folder last picked with this instance
  bool open_ = false;
};

inline constexpr const wchar_t* kParameterDialogClass = L"PunchvaneParameterDialog";

}  // namespace punchvane
