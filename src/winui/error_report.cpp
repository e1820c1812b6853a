// Windows only: the message boxes of the general error report and the warnings
// (window/error_report.h), with the same titles, texts and buttons as the Qt window's.
#include "winui/error_report.h"

#include <windows.h>

#include <thread>
#include <utility>

#include "platform/windows_text.h"

namespace punchvane {

void useWin32ErrorReportBoxes() {
  ErrorReportBoxes boxes;
  boxes.askToGoOn = [](const std::string& title, const std::string& text) {
    return ::MessageBoxW(::GetActiveWindow(), wideFromUtf8(text).c_str(),
                         wideFromUtf8(title).c_str(),
                         MB_OKCANCEL | MB_ICONERROR | MB_DEFBUTTON1) == IDOK;
  };
  // On a thread of its own, so that it holds up neither the caller nor the window; it does not
  // keep the program alive once the main window has closed.
  boxes.warn = [](const std::string& title, const std::string& text) {
    std::thread([wideTitle = wideFromUtf8(title), wide = wideFromUtf8(text)] {
      ::MessageBoxW(nullptr, wide.c_str(), wideTitle.c_str(),
                    MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
    }).detach();
  };
  installErrorReportBoxes(std::move(boxes));
}

}  // namespace punchvane
