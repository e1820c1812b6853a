// Windows only.
#include "winui/main_window.h"

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "db/connection_settings.h"
#include "platform/windows_text.h"
#include "settings/program_dir.h"
#include "window/window_captions.h"
#include "window/window_layout.h"
#include "winui/cycle_thread.h"
#include "winui/error_report.h"
#include "winui/parameter_dialog.h"
#include "winui/pictures.h"

namespace punchvane {

namespace {

namespace layout {
using namespace mainWindowLayout;
}  // namespace layout

// Control and timer ids; none is IDOK or IDCANCEL, which IsDialogMessage sends for Enter and
// Escape and which no button answers.
enum : UINT_PTR {
  kParameterId = 101,
  kRunId,
  kEndId,
  kVersionId,
  kGridId,
  kStatusBarId,
  kProgressId,
  // Timer ids come back in the wParam of WM_TIMER, control ids in the low word of WM_COMMAND's
  // wParam.
  kExportTimerId = 201,
  kStatusTimerId,
};

// Controls are made with no position or size; placeControls() gives them both. For a child window
// the menu argument carries the control's id.
HWND makeControl(HWND parent, const wchar_t* className, const std::wstring& text, DWORD style,
                 UINT_PTR id, DWORD extendedStyle = 0) {
  return ::CreateWindowExW(extendedStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0,
                           0, 0, 0, parent, reinterpret_cast<HMENU>(id),
                           ::GetModuleHandleW(nullptr), nullptr);
}

void registerWindowClass() {
  // The static is initialised once, so the class is registered a single time however many windows
  // are made, and a failure is remembered and thrown again on each later call.
  static const bool registered = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
    // The system expects a colour index plus one where a brush is given this way.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kMainWindowClass;
    // The class starts with the default procedure. The constructor puts windowProcedure in its
    // place once the window exists, so messages sent during creation never reach a half-built
    // object.
    windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
      return ::DefWindowProcW(window, message, wParam, lParam);
    };
    return ::RegisterClassExW(&windowClass) != 0;
  }();
  if (!registered) throw std::runtime_error("Unable to register the main window's class");
}

}  // namespace

// The order matters: the controls must exist before applyDpi() sends them a font and places them,
// and the cycle thread needs the window's handle to post to. The object pointer is stored in the
// window before the procedure that reads it is installed. The presenter is started only later, by
// show().
MainWindow::MainWindow(const Clock& clock, Platform& platform, ConnectionProbes& probes)
    : database_(readConnectionSettings(programDir(), platform, probes), platform, probes),
      clock_(clock),
      platform_(platform),
      exportTimer_(layout::kExportInterval),
      presenter_(*this, exportTimer_, database_, clock, platform, probes) {
  registerWindowClass();
  window_ = ::CreateWindowExW(0, kMainWindowClass, wideFromUtf8(mainWindowCaptions::kTitle).c_str(),
                              WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                              layout::kClientWidth, layout::kClientHeight, nullptr, nullptr,
                              ::GetModuleHandleW(nullptr), nullptr);
  if (window_ == nullptr) throw std::runtime_error("Unable to create the main window");
  ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ::SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&windowProcedure));
  buildControls();
  applyDpi(::GetDpiForWindow(window_));
  cycleThread_ = std::make_unique<CycleThread>(database_, clock_, platform_, window_);
  exportTimer_.attach(window_, kExportTimerId);
  ::SetTimer(window_, kStatusTimerId, layout::kStatusInterval, nullptr);
}

// The thread goes first: its reset waits for a running cycle, which still uses the database and
// posts to the window. The pointer in the window is cleared before DestroyWindow, so the messages
// of the destruction go to the default procedure and not to this object. After WM_NCDESTROY
// window_ is null and that part is skipped.
MainWindow::~MainWindow() {
  cycleThread_.reset();
  exportTimer_.detach();
  if (window_ != nullptr) {
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
  }
  if (font_ != nullptr) ::DeleteObject(font_);
}

// Converts a length meant for 96 DPI to the window's DPI, rounded to the nearest pixel: 24 becomes
// 36 at 144 DPI, and 25 becomes 31 at 120 DPI.
int MainWindow::scaled(int pixels) const {
  return ::MulDiv(pixels, static_cast<int>(dpi_), USER_DEFAULT_SCREEN_DPI);
}

void MainWindow::buildControls() {
  // Created in the order of the tab key: Parameter, Ende, the run button, the grid.
  parameterButton_ = makeControl(window_, WC_BUTTONW, wideFromUtf8(mainWindowCaptions::kParameter),
                                 WS_TABSTOP | BS_PUSHBUTTON, kParameterId);
  endButton_ = makeControl(window_, WC_BUTTONW, wideFromUtf8(mainWindowCaptions::kEnd),
                           WS_TABSTOP | BS_PUSHBUTTON, kEndId);
  // The caption comes from the presenter, which can change it later through setRunCaption().
  runButton_ = makeControl(window_, WC_BUTTONW, wideFromUtf8(presenter_.runCaption()),
                           WS_TABSTOP | BS_PUSHBUTTON, kRunId);
  versionLabel_ = makeControl(window_, WC_STATICW, wideFromUtf8(mainWindowCaptions::kVersion),
                              SS_LEFT | SS_NOPREFIX, kVersionId);
  grid_ = std::make_unique<RowGrid>(window_, kGridId);
  statusBar_ = makeControl(window_, STATUSCLASSNAMEW, L"", SBARS_SIZEGRIP, kStatusBarId);
  // A child of the status bar, made without WS_VISIBLE, so it stays hidden until showProgress()
  // shows it.
  progressBar_ =
      ::CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD, 0, 0, 0, 0, statusBar_,
                        reinterpret_cast<HMENU>(kProgressId), ::GetModuleHandleW(nullptr), nullptr);
  showRows(nullptr);
}

// Takes on a new DPI: makes the message font for it, gives it to the controls and lays them out
// again. It runs once from the constructor and again on each WM_DPICHANGED.
void MainWindow::applyDpi(UINT dpi) {
  dpi_ = dpi == 0 ? USER_DEFAULT_SCREEN_DPI : dpi;
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  HFONT font = nullptr;
  // If the metrics cannot be read the font stays null, and a control that gets a null font draws
  // in the system font.
  if (::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi_)) {
    font = ::CreateFontIndirectW(&metrics.lfMessageFont);
  }
  for (HWND control :
       {parameterButton_, endButton_, runButton_, versionLabel_, grid_->handle(), statusBar_}) {
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  // Controls use a font without owning it, so the old one may be deleted only after they have all
  // been given the new one.
  if (font_ != nullptr) ::DeleteObject(font_);
  font_ = font;
  grid_->setLook(font_, dpi_);
  placeControls();
}

// Places everything from the current client size and DPI, so it can be called at any time once the
// controls exist. The status bar is sized before the grid, because the grid takes the height that
// is left.
void MainWindow::placeControls() {
  RECT client{};
  ::GetClientRect(window_, &client);
  const int width = client.right;
  const int buttonWidth = scaled(layout::kButtonWidth);
  const int buttonHeight = scaled(layout::kButtonHeight);
  ::MoveWindow(parameterButton_, scaled(layout::kParameterLeft), 0, buttonWidth, buttonHeight,
               TRUE);
  ::MoveWindow(runButton_, scaled(layout::kRunControlLeft), 0, buttonWidth, buttonHeight, TRUE);
  const int endLeft = width - buttonWidth;
  ::MoveWindow(endButton_, endLeft, 0, buttonWidth, buttonHeight, TRUE);

  // The label is made as large as its text in the current font. The font has to be selected into
  // the device context for measuring, and the old one put back before the context is released.
  SIZE versionSize{};
  if (HDC dc = ::GetDC(versionLabel_)) {
    HGDIOBJ old = ::SelectObject(dc, font_ ? font_ : ::GetStockObject(DEFAULT_GUI_FONT));
    const std::wstring version = wideFromUtf8(mainWindowCaptions::kVersion);
    ::GetTextExtentPoint32W(dc, version.c_str(), static_cast<int>(version.size()), &versionSize);
    ::SelectObject(dc, old);
    ::ReleaseDC(versionLabel_, dc);
  }
  ::MoveWindow(versionLabel_, endLeft - scaled(layout::kVersionBeforeEnd),
               scaled(layout::kVersionTop), versionSize.cx + 2, versionSize.cy, TRUE);

  // The status bar sizes itself to the bottom edge.
  ::SendMessageW(statusBar_, WM_SIZE, 0, 0);
  RECT status{};
  ::GetWindowRect(statusBar_, &status);
  const int statusHeight = status.bottom - status.top;
  placeStatusParts();

  // The grid fills the space between the panel and the status bar. With a client height of 600, a
  // panel of 100 and a status bar of 22 it gets 478; in a window too low for both, the height
  // stops at 0 instead of going negative.
  const int panelHeight = scaled(layout::kPanelHeight);
  ::MoveWindow(grid_->handle(), 0, panelHeight, width,
               std::max(0, static_cast<int>(client.bottom) - panelHeight - statusHeight), TRUE);
  // The logo is painted on the window itself and is no control that could be moved, so its area is
  // marked for a new WM_PAINT.
  const RECT logo{scaled(layout::kImageLeft), scaled(layout::kImageTop),
                  scaled(layout::kImageLeft + kLogoWidth), scaled(layout::kImageTop + kLogoHeight)};
  ::InvalidateRect(window_, &logo, TRUE);
}

void MainWindow::placeStatusParts() {
  // One part, the status line, over the whole bar; while a cycle shows its progress, the
  // progress bar takes a second part at the right end.
  RECT bar{};
  ::GetClientRect(statusBar_, &bar);
  // The size grip's room (as wide as the bar is high) stays right of the progress bar.
  const int gripWidth = static_cast<int>(bar.bottom);
  // A right edge of -1 lets a part reach to the end of the bar. If the bar is 1000 wide and 24
  // high and the progress bar takes 200, the first part ends at 776 and the second runs from
  // there.
  int parts[2] = {-1, -1};
  if (progressShown_) {
    parts[0] =
        std::max(0, static_cast<int>(bar.right) - scaled(layout::kProgressWidth) - gripWidth);
  }
  ::SendMessageW(statusBar_, SB_SETPARTS, progressShown_ ? 2 : 1, reinterpret_cast<LPARAM>(parts));
  if (!progressShown_) return;
  // The progress bar is fitted into the second part's rectangle, one pixel in from each side. The
  // parts must be set before this rectangle is asked for.
  RECT progressPart{};
  ::SendMessageW(statusBar_, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&progressPart));
  ::MoveWindow(progressBar_, progressPart.left + 1, progressPart.top + 1,
               progressPart.right - progressPart.left - 2,
               progressPart.bottom - progressPart.top - 2, TRUE);
}

// Works out the outer size whose client area has the wanted size, since borders and caption differ
// with style and DPI, and then centres it. On a work area of 1920 by 1040 starting at 0, 0, a
// frame of 800 by 600 goes to 560, 220. The presenter starts only once the window is on the
// screen.
void MainWindow::show(int showCommand) {
  // The client area of the Qt window at this monitor's DPI, centred on the monitor's work area.
  RECT frame{0, 0, scaled(layout::kClientWidth), scaled(layout::kClientHeight)};
  const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_STYLE));
  const DWORD extendedStyle = static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_EXSTYLE));
  ::AdjustWindowRectExForDpi(&frame, style, FALSE, extendedStyle, dpi_);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(::MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& area = monitor.rcWork;
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  ::SetWindowPos(window_, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  ::ShowWindow(window_, showCommand);
  ::UpdateWindow(window_);
  // The status line stays empty until the status timer's first tick.
  presenter_.startUp();
}

void MainWindow::showParameterDialog() {
  // A second call while the dialog is open does nothing. Reset clears the flag when the function
  // is left, also by an exception, without which the dialog could not be opened again.
  if (dialogOpen_) return;
  dialogOpen_ = true;
  struct Reset {
    bool& open;
    ~Reset() { open = false; }
  } reset{dialogOpen_};
  ParameterDialog dialog(exportTimer_, platform_, window_);
  dialog.run();
}

// Posted, not sent, so that the handler now running returns first. The message then takes the same
// way through WM_CLOSE as the window's own close button.
void MainWindow::closeWindow() { ::PostMessageW(window_, WM_CLOSE, 0, 0); }

void MainWindow::setRunCaption(const char* caption) {
  ::SetWindowTextW(runButton_, wideFromUtf8(caption).c_str());
}

// Returns at once; the outcome arrives later as kCycleEndedMessage.
void MainWindow::startCycle() { cycleThread_->requestCycle(); }

void MainWindow::setStatusText(const std::string& text) {
  const std::wstring line = wideFromUtf8(text);
  ::SendMessageW(statusBar_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

void MainWindow::showRows(std::shared_ptr<const FetchedRows> rows) {
  grid_->showRows(std::move(rows));
}

void MainWindow::showProgress(size_t done, size_t total) {
  // The control works with int values, so the total is capped at INT_MAX and the position at that
  // maximum.
  const int maximum = static_cast<int>(std::min<size_t>(total, INT_MAX));
  ::SendMessageW(progressBar_, PBM_SETRANGE32, 0, maximum);
  ::SendMessageW(progressBar_, PBM_SETPOS, static_cast<WPARAM>(std::min<size_t>(done, maximum)), 0);
  // The layout changes only with the first report of a cycle; later ones just move the bar. The
  // flag is set before placeStatusParts(), which reads it to decide on one part or two.
  if (!progressShown_) {
    progressShown_ = true;
    placeStatusParts();
    ::ShowWindow(progressBar_, SW_SHOW);
  }
}

// The flag is cleared before the parts are set, so the status line gets the whole bar back. The
// position returns to 0 for the next cycle.
void MainWindow::hideProgress() {
  ::ShowWindow(progressBar_, SW_HIDE);
  progressShown_ = false;
  placeStatusParts();
  ::SendMessageW(progressBar_, PBM_SETPOS, 0, 0);
}

void MainWindow::paintLogo(HDC dc) {
  drawLogo(dc, scaled(layout::kImageLeft), scaled(layout::kImageTop),
           static_cast<double>(dpi_) / USER_DEFAULT_SCREEN_DPI);
}

// Finds the object through the pointer stored in the window and hands it the message. Without a
// pointer, as during the destructor's DestroyWindow, the message gets default handling.
LRESULT CALLBACK MainWindow::windowProcedure(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
  auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
  // The last message a window receives. The handle is invalid afterwards, so the object forgets it
  // and the destructor does not destroy the window a second time.
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_ = nullptr;
    return ::DefWindowProcW(window, message, wParam, lParam);
  }
  return self->handleMessage(message, wParam, lParam);
}

// Runs on the window's thread, as do the presenter calls made from here. Cases that return are
// done with the message; those that break go on to the default procedure.
LRESULT MainWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
          case kParameterId:
            presenter_.openParameterDialog();
            return 0;
          case kRunId:
            presenter_.toggleExport();
            return 0;
          case kEndId:
            presenter_.endProgram();
            return 0;
        }
      }
      return 0;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      // The return value matters for some notifications, so the grid's answer is passed back to
      // the control.
      if (header->hwndFrom == grid_->handle()) return grid_->notification(header);
      break;
    }
    case WM_TIMER:
      if (wParam == kExportTimerId) presenter_.runExportCycle();
      if (wParam == kStatusTimerId) presenter_.refreshStatusLine();
      return 0;
    case kRowsShownMessage:
      // takeRows() and takeReport() take over the memory the message points to, so each may be
      // called only once per message.
      showRows(CycleThread::takeRows(lParam));
      return 0;
    case kProgressMessage:
      showProgress(static_cast<size_t>(wParam), static_cast<size_t>(lParam));
      return 0;
    case kCycleEndedMessage:
      presenter_.finishCycle(CycleThread::takeReport(lParam));
      return 0;
    case WM_SIZE:
      placeControls();
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // BeginPaint marks the area as painted; without it the system would go on sending WM_PAINT.
      HDC dc = ::BeginPaint(window_, &paint);
      paintLogo(dc);
      ::EndPaint(window_, &paint);
      return 0;
    }
    case WM_DPICHANGED: {
      // The new DPI is applied before the window is resized, so the WM_SIZE that the resize causes
      // already lays out with the new scale. The suggested rectangle comes from the system.
      applyDpi(HIWORD(wParam));
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      ::SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SETTINGCHANGE:
      // The regional settings (short date, time separator) may have changed.
      if (lParam != 0 && ::lstrcmpW(reinterpret_cast<const wchar_t*>(lParam), L"intl") == 0) {
        presenter_.regionalSettingsChanged();
        presenter_.refreshStatusLine();
      }
      break;
    case WM_CLOSE:
      // While a cycle runs the window stays; it closes once the cycle has ended.
      if (presenter_.requestEnd()) ::DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      ::KillTimer(window_, kStatusTimerId);
      // Both timers are stopped while the window handle is still valid. PostQuitMessage then ends
      // the message loop.
      exportTimer_.detach();
      ::PostQuitMessage(0);
      return 0;
  }
  return ::DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace punchvane
