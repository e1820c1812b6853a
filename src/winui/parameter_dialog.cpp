// Windows only.
#include "winui/parameter_dialog.h"

#include <commctrl.h>
#include <shobjidl.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/windows_text.h"
#include "settings/export_settings.h"
#include "util/inherited_names.h"
#include "window/export_parameters.h"
#include "window/typed_seconds.h"
#include "window/window_captions.h"
#include "window/window_layout.h"
#include "winui/error_report.h"
#include "winui/pictures.h"

namespace punchvane {

namespace {

namespace layout {
using namespace parameterDialogLayout;
// The height passed for a combo box of this kind covers its opened list as well, so applyDpi()
// adds this to the type box's own height.
constexpr int kTypeListHeight = 120;  // the type box's drop-down list
}  // namespace layout

// Control ids; none is IDOK or IDCANCEL, which IsDialogMessage sends for Enter and Escape.
enum : UINT_PTR {
  // The ids count up from 101 to 111. handleMessage() picks out kApplyId, kCancelId, kChooserId
  // and kSecondsId; the others only have to be distinct.
  kApplyId = 101,
  kCancelId,
  kTypeLabelId,
  kTypeId,
  kPathLabelId,
  kPathId,
  kChooserId,
  kIntervalLabelId,
  kSecondsId,
  kSecondsSpinId,
  kSecondsLabelId,
};

// Creates a child with no place or size; applyDpi() gives it both later. For a child window the
// menu argument carries the control id, which comes back in the low word of WM_COMMAND's wParam.
HWND makeControl(HWND parent, const wchar_t* className, const std::wstring& text, DWORD style,
                 UINT_PTR id, DWORD extendedStyle = 0) {
  return ::CreateWindowExW(extendedStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0,
                           0, 0, 0, parent, reinterpret_cast<HMENU>(id),
                           ::GetModuleHandleW(nullptr), nullptr);
}

// GetWindowTextW writes a terminating null but leaves it out of its count, so the buffer has one
// character more than the text and is cut afterwards: "30" takes a buffer of 3, and the count of 2
// trims it back.
std::wstring windowText(HWND window) {
  std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The user's decimal separator, as the seconds field's rule takes it.
std::string decimalSeparator() {
  wchar_t separator[8] = L"";
  ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8);
  return utf8FromWide(separator);
}

// The static runs the registration once per process, on the first dialog, and later dialogs reuse
// the result. A failed registration is kept too, so every later call throws as well.
void registerWindowClass() {
  static const bool registered = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // A window class takes a system colour as its index plus one in place of a brush handle.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kParameterDialogClass;
    // The class starts with the default procedure. The constructor installs windowProcedure() only
    // once the window exists and carries its object, so messages sent during creation touch no
    // dialog object.
    windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
      return ::DefWindowProcW(window, message, wParam, lParam);
    };
    return ::RegisterClassExW(&windowClass) != 0;
  }();
  if (!registered) throw std::runtime_error("Unable to register the parameter dialog's class");
}

}  // namespace

ParameterDialog::ParameterDialog(ExportTimer& exportTimer, Platform& platform, HWND owner)
    : exportTimer_(exportTimer),
      platform_(platform),
      owner_(owner),
      shownSeconds_(kIntervalSecondsMinimum) {
  registerWindowClass();
  // Without WS_VISIBLE the window stays hidden until run() shows it. The size given here is
  // provisional: run() works out the frame for the DPI and sets the final one. As an owned popup
  // it stays above its owner and is destroyed along with it.
  window_ = ::CreateWindowExW(WS_EX_DLGMODALFRAME, kParameterDialogClass,
                              wideFromUtf8(inherited::kParameterDialogCaption).c_str(),
                              WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, CW_USEDEFAULT,
                              CW_USEDEFAULT, layout::kClientWidth, layout::kClientHeight, owner,
                              nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (window_ == nullptr) throw std::runtime_error("Unable to create the parameter dialog");
  ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ::SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&windowProcedure));
  // The controls come first, because applyDpi() sends the font to their handles and moves them.
  buildControls();
  applyDpi(::GetDpiForWindow(window_));
}

// The object pointer is cleared before the window is destroyed, so the messages sent by
// DestroyWindow go to the default handling and not to an object that is going away. window_ is
// already null when the window was destroyed earlier.
ParameterDialog::~ParameterDialog() {
  if (window_ != nullptr) {
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
  }
  // Deleted after the window, whose controls draw with this font until they are gone.
  if (font_ != nullptr) ::DeleteObject(font_);
}

// Converts a length at 96 DPI to the window's DPI, rounded to the nearest pixel: 10 becomes 15 at
// 144 DPI, and 7 becomes 9 (from 8.75) at 120 DPI.
int ParameterDialog::scaled(int pixels) const {
  return ::MulDiv(pixels, static_cast<int>(dpi_), USER_DEFAULT_SCREEN_DPI);
}

void ParameterDialog::buildControls() {
  // Created in the order of the tab key: the buttons, then the fields; the chooser takes no focus.
  applyButton_ = makeControl(window_, WC_BUTTONW, wideFromUtf8(parameterDialogCaptions::kApply),
                             WS_TABSTOP | BS_PUSHBUTTON, kApplyId);
  cancelButton_ = makeControl(window_, WC_BUTTONW, wideFromUtf8(parameterDialogCaptions::kCancel),
                              WS_TABSTOP | BS_PUSHBUTTON, kCancelId);
  typeLabel_ = makeControl(window_, WC_STATICW, wideFromUtf8(parameterDialogCaptions::kType),
                           SS_LEFT | SS_NOPREFIX, kTypeLabelId);
  // CBS_DROPDOWN keeps the text editable, so the box can hold a type that is not in its list. That
  // is why the type is set and read as window text and not as a list index.
  typeBox_ = makeControl(window_, WC_COMBOBOXW, L"",
                         WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, kTypeId);
  for (const char* item : kExportTypeNames) {
    ::SendMessageW(typeBox_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wideFromUtf8(item).c_str()));
  }
  pathLabel_ = makeControl(window_, WC_STATICW, wideFromUtf8(parameterDialogCaptions::kPath),
                           SS_LEFT | SS_NOPREFIX, kPathLabelId);
  pathEdit_ =
      makeControl(window_, WC_EDITW, L"", WS_TABSTOP | ES_AUTOHSCROLL, kPathId, WS_EX_CLIENTEDGE);
  // An owner-drawn button paints nothing itself; its picture comes from the WM_DRAWITEM branch of
  // handleMessage().
  folderButton_ = makeControl(window_, WC_BUTTONW, L"", BS_OWNERDRAW, kChooserId);
  intervalLabel_ =
      makeControl(window_, WC_STATICW, wideFromUtf8(parameterDialogCaptions::kInterval),
                  SS_LEFT | SS_NOPREFIX, kIntervalLabelId);
  secondsEdit_ = makeControl(window_, WC_EDITW, L"", WS_TABSTOP | ES_AUTOHSCROLL, kSecondsId,
                             WS_EX_CLIENTEDGE);
  // UDS_SETBUDDYINT lets the arrows write their number into the seconds field. UDS_NOTHOUSANDS
  // keeps it as plain digits, 1000 without a group separator, since enteredSeconds() reads that
  // text back.
  secondsSpin_ = makeControl(window_, UPDOWN_CLASSW, L"",
                             UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS | UDS_SETBUDDYINT,
                             kSecondsSpinId);
  ::SendMessageW(secondsSpin_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(secondsEdit_), 0);
  ::SendMessageW(secondsSpin_, UDM_SETRANGE32, kIntervalSecondsMinimum, kIntervalSecondsMaximum);
  // Gives the field, the up-down position and shownSeconds_ one common value, which stands if
  // loadSettings() later fails.
  showSeconds(kIntervalSecondsMinimum);
  secondsLabel_ = makeControl(window_, WC_STATICW, wideFromUtf8(parameterDialogCaptions::kSeconds),
                              SS_LEFT | SS_NOPREFIX, kSecondsLabelId);
}

// Runs from the constructor and again on each change of DPI. The new font has to be in font_
// before the labels are placed, as their size is measured with it.
void ParameterDialog::applyDpi(UINT dpi) {
  // A DPI of 0 would scale every place to nothing, so it falls back to 96.
  dpi_ = dpi == 0 ? USER_DEFAULT_SCREEN_DPI : dpi;
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  // Stays null when the metrics cannot be read; the controls then draw with the system font.
  HFONT font = nullptr;
  if (::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi_)) {
    font = ::CreateFontIndirectW(&metrics.lfMessageFont);
  }
  // The folder button and the up-down control show no text and are left out. No redraw is asked
  // for here, because the moves below repaint.
  for (HWND control : {applyButton_, cancelButton_, typeLabel_, typeBox_, pathLabel_, pathEdit_,
                       intervalLabel_, secondsEdit_, secondsLabel_}) {
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  // The old font goes only after each control has the new one; before that, a control could draw
  // with a deleted handle.
  if (font_ != nullptr) ::DeleteObject(font_);
  font_ = font;

  const auto place = [this](HWND control, const ControlPlace& r, int extraHeight = 0) {
    ::MoveWindow(control, scaled(r.left), scaled(r.top), scaled(r.width),
                 scaled(r.height + extraHeight), TRUE);
  };
  // A label sits at its place, as wide and high as its text.
  const auto placeLabel = [this](HWND label, LabelPlace at) {
    // The measured size is already in device pixels for the current font, so only the label's
    // position is scaled.
    SIZE size{};
    const std::wstring text = windowText(label);
    if (HDC dc = ::GetDC(label)) {
      HGDIOBJ old = ::SelectObject(dc, font_ ? font_ : ::GetStockObject(DEFAULT_GUI_FONT));
      ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
      ::SelectObject(dc, old);
      ::ReleaseDC(label, dc);
    }
    ::MoveWindow(label, scaled(at.left), scaled(at.top), size.cx + 2, size.cy, TRUE);
  };
  place(applyButton_, layout::kApplyPlace);
  place(cancelButton_, layout::kCancelPlace);
  placeLabel(typeLabel_, layout::kTypeLabelPlace);
  place(typeBox_, layout::kTypePlace, layout::kTypeListHeight);
  placeLabel(pathLabel_, layout::kPathLabelPlace);
  place(pathEdit_, layout::kPathPlace);
  place(folderButton_, layout::kChooserPlace);
  placeLabel(intervalLabel_, layout::kIntervalLabelPlace);
  // The field gets its full width here. Setting the buddy again makes the up-down control fit
  // itself to the new size and narrow the field to make room, so it has to follow this call.
  place(secondsEdit_, layout::kSecondsPlace);
  // The up-down control sits inside its buddy's right edge.
  ::SendMessageW(secondsSpin_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(secondsEdit_), 0);
  placeLabel(secondsLabel_, layout::kSecondsLabelPlace);
}

// Modal by its own message loop: the owner is disabled, messages are pumped until open_ turns
// false, then the owner is enabled again. The window is only hidden at the end; the destructor
// destroys it.
void ParameterDialog::run() {
  // The client area of the Qt dialog at the DPI, centred on the owner.
  RECT frame{0, 0, scaled(layout::kClientWidth), scaled(layout::kClientHeight)};
  ::AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_STYLE)),
                             FALSE, static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_EXSTYLE)),
                             dpi_);
  RECT ownerRect{};
  ::GetWindowRect(owner_, &ownerRect);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  ::SetWindowPos(window_, nullptr, (ownerRect.left + ownerRect.right - width) / 2,
                 (ownerRect.top + ownerRect.bottom - height) / 2, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);

  ::EnableWindow(owner_, FALSE);
  // Set before the window shows, so a close that is handled during the next calls already keeps
  // the loop from starting.
  open_ = true;
  ::ShowWindow(window_, SW_SHOW);
  loadSettings();
  ::SetFocus(applyButton_);
  MSG message;
  bool quit = false;
  while (open_) {
    // No window filter: the thread's other windows, the owner among them, go on getting their
    // messages and timers while the dialog is open.
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    // GetMessageW returns 0 for WM_QUIT and -1 for an error. Both end the loop, but only WM_QUIT
    // is remembered for passing on.
    if (got <= 0) {
      quit = got == 0;
      break;
    }
    // IsDialogMessageW moves the focus for the tab key and dispatches what it handles itself, so
    // such a message must not be dispatched a second time.
    if (::IsDialogMessageW(window_, &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  // The owner comes back before this window goes, so that it takes the activation.
  ::EnableWindow(owner_, TRUE);
  ::ShowWindow(window_, SW_HIDE);
  ::SetActiveWindow(owner_);
  // This loop has taken WM_QUIT out of the queue; posting it again with its exit code lets the
  // loop that called run() end too.
  if (quit) ::PostQuitMessage(static_cast<int>(message.wParam));
}

// All values are read before the first field changes, so a failed read leaves the fields as they
// were.
void ParameterDialog::loadSettings() {
  runGuarded([this] {
    const ExportParameters parameters = readExportParameters(platform_);
    ::SetWindowTextW(typeBox_, wideFromUtf8(parameters.type).c_str());
    ::SetWindowTextW(pathEdit_, wideFromUtf8(parameters.path).c_str());
    // A stored interval outside the range shows as the nearest limit, and applying the dialog
    // unchanged then stores that limit.
    showSeconds(std::clamp(parameters.seconds, kIntervalSecondsMinimum, kIntervalSecondsMaximum));
  });
}

// Sets the fallback number, the up-down position and the text together. enteredSeconds() falls
// back on shownSeconds_, so new code should set the field through here.
void ParameterDialog::showSeconds(int seconds) {
  shownSeconds_ = seconds;
  ::SendMessageW(secondsSpin_, UDM_SETPOS32, 0, seconds);
  ::SetWindowTextW(secondsEdit_, std::to_wstring(seconds).c_str());
}

// Only reads: the field keeps its text until a caller hands the result to showSeconds(). The
// separator is asked for at each call.
int ParameterDialog::enteredSeconds() {
  return typedSeconds(utf8FromWide(windowText(secondsEdit_)), decimalSeparator(), shownSeconds_);
}

// chosenFolder_ changes only after a folder was picked and its path read. A cancel or a failed
// step leaves it alone, and the path field is then set from it either way.
void ParameterDialog::chooseFolder() {
  runGuarded([this] {
    IFileOpenDialog* chooser = nullptr;
    // Needs COM to be initialised on this thread. Each interface pointer obtained below is
    // released in the branch that got it.
    if (SUCCEEDED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_PPV_ARGS(&chooser)))) {
      DWORD options = 0;
      // The present options are read first so that the two flags add to the defaults.
      // FOS_FORCEFILESYSTEM limits the choice to items with a file system path, which
      // SIGDN_FILESYSPATH asks for below.
      chooser->GetOptions(&options);
      chooser->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
      if (!chosenFolder_.empty()) {
        IShellItem* start = nullptr;
        // Fails when the folder no longer exists, for example; the chooser then opens where it
        // would by default.
        if (SUCCEEDED(::SHCreateItemFromParsingName(chosenFolder_.c_str(), nullptr,
                                                    IID_PPV_ARGS(&start)))) {
          chooser->SetFolder(start);
          start->Release();
        }
      }
      // Blocks until the chooser closes; a cancel comes back as a failure code.
      if (SUCCEEDED(chooser->Show(window_))) {
        IShellItem* picked = nullptr;
        if (SUCCEEDED(chooser->GetResult(&picked))) {
          wchar_t* path = nullptr;
          if (SUCCEEDED(picked->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
            // Copied before the shell's buffer is given back with CoTaskMemFree.
            chosenFolder_ = path;
            ::CoTaskMemFree(path);
          }
          picked->Release();
        }
      }
      chooser->Release();
    }
    ::SetWindowTextW(pathEdit_, chosenFolder_.c_str());
  });
}

// close() comes last, so when an earlier step throws, the dialog stays open with its entries for
// another try.
void ParameterDialog::apply() {
  runGuarded([this] {
    // A number still being typed counts as entered.
    const int seconds = enteredSeconds();
    showSeconds(seconds);
    ExportParameters parameters;
    parameters.type = utf8FromWide(windowText(typeBox_));
    parameters.path = utf8FromWide(windowText(pathEdit_));
    parameters.seconds = seconds;
    applyExportParameters(parameters, exportTimer_, platform_);
    close();
  });
}

// Only ends the loop in run(); hiding and destroying the window happen elsewhere.
void ParameterDialog::close() {
  open_ = false;
  // A click sent by another thread is handled inside GetMessage, which would go on waiting for
  // the next posted message before the dialog's loop sees that it is closed.
  if (window_ != nullptr) ::PostMessageW(window_, WM_NULL, 0, 0);
}

// Finds the dialog through the pointer the constructor stored in the window. Without one the
// message gets the default handling.
LRESULT CALLBACK ParameterDialog::windowProcedure(HWND window, UINT message, WPARAM wParam,
                                                  LPARAM lParam) {
  auto* self = reinterpret_cast<ParameterDialog*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
  // The last message a window receives, also when it goes down with its owner. Clearing window_
  // keeps the destructor from destroying it again, and clearing open_ ends the loop.
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_ = nullptr;
    self->open_ = false;
    return ::DefWindowProcW(window, message, wParam, lParam);
  }
  return self->handleMessage(message, wParam, lParam);
}

LRESULT ParameterDialog::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) {
        // IsDialogMessageW sends Enter and Escape as IDOK and IDCANCEL in the same form as a
        // click. No case matches them, so they end at the return below without effect.
        switch (LOWORD(wParam)) {
          case kApplyId:
            apply();
            return 0;
          case kCancelId:
            runGuarded([this] { close(); });
            return 0;
          case kChooserId:
            chooseFolder();
            return 0;
        }
      }
      if (LOWORD(wParam) == kSecondsId && HIWORD(wParam) == EN_KILLFOCUS) {
        // Editing ends: the field shows the number it stands for.
        showSeconds(enteredSeconds());
      }
      return 0;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item->CtlID != kChooserId) break;
      ::FillRect(item->hDC, &item->rcItem, ::GetSysColorBrush(COLOR_BTNFACE));
      // While the button is held down it gets a sunken edge. DrawEdge takes a pointer it may write
      // through, hence the copy of the rectangle.
      if (item->itemState & ODS_SELECTED) {
        RECT edge = item->rcItem;
        ::DrawEdge(item->hDC, &edge, BDR_SUNKENOUTER, BF_RECT);
      }
      // Divided as a double, so 120 DPI gives 1.25; whole numbers would give 1.
      drawFolder(item->hDC, item->rcItem, static_cast<double>(dpi_) / USER_DEFAULT_SCREEN_DPI);
      return TRUE;
    }
    case WM_DPICHANGED: {
      // The high word holds the new DPI. The controls are placed for it first, then the frame
      // takes the rectangle the system suggests.
      applyDpi(HIWORD(wParam));
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      ::SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_CLOSE:
      // The close box: nothing is written.
      close();
      // Not passed on: DefWindowProcW would destroy the window, which run() still has to hide.
      return 0;
  }
  return ::DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace punchvane
