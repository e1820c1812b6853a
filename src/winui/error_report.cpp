// Windows only.
#include "winui/error_report.h"

#include <windows.h>

#include <cstdlib>
#include <thread>

#include "platform/windows_text.h"

namespace punchvane {

void reportError(const std::exception& failure) {
  const std::wstring text = wideFromUtf8(errorReportText(failure.what()));
  const std::wstring title = wideFromUtf8(kApplicationTitle);
  const int answer = ::MessageBoxW(::GetActiveWindow(), text.c_str(), title.c_str(),
                                   MB_OKCANCEL | MB_ICONERROR | MB_DEFBUTTON1);
  // Whatever state the failure left behind must not reach a file or the database on the way out.
  if (answer != IDOK) std::_Exit(EXIT_FAILURE);
}

void reportWarning(const std::string& text) {
  std::thread([wide = wideFromUtf8(text)] {
    const std::wstring title = wideFromUtf8(kApplicationTitle);
    ::MessageBoxW(nullptr, wide.c_str(), title.c_str(), MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
  }).detach();
}

}  // namespace punchvane
