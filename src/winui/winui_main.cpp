// Windows only: the entry of punchvane.exe, the window on Windows. Without arguments the window
// runs; --once runs one export cycle without it, and --help prints the full help, as on Linux
// (window/program_entry.h).
// windows.h comes before the other Windows headers.
// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <stdlib.h>
// clang-format on

#include <memory>

#include "db/connection_probes.h"
#include "window/error_report.h"
#include "window/program_entry.h"
#include "winui/error_report.h"
#include "winui/main_window.h"

namespace {

using namespace punchvane;

int runWindow(int showCommand, Platform& platform, ConnectionProbes& probes) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES |
                                                     ICC_BAR_CLASSES | ICC_PROGRESS_CLASS |
                                                     ICC_UPDOWN_CLASS};
  ::InitCommonControlsEx(&controls);
  // The folder chooser is a COM object of the shell.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

  useWin32ErrorReportBoxes();
  int exitCode = 0;
  {
    const SystemClock clock(platform);
    const auto mainWindow =
        makeReported([&] { return std::make_unique<MainWindow>(clock, platform, probes); });
    if (!mainWindow) {
      if (SUCCEEDED(com)) ::CoUninitialize();
      return 1;
    }
    mainWindow->show(showCommand);
    MSG message;
    BOOL got;
    while ((got = ::GetMessageW(&message, nullptr, 0, 0)) > 0) {
      // The tab key walks the main window's buttons and grid as in a dialog.
      if (mainWindow->handle() != nullptr && ::IsDialogMessageW(mainWindow->handle(), &message)) {
        continue;
      }
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    exitCode = got == 0 ? static_cast<int>(message.wParam) : 1;
  }
  if (SUCCEEDED(com)) ::CoUninitialize();
  return exitCode;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
  // The arguments in the ANSI code page, as punchvaned.exe takes them: the platform passes
  // Windows names on as those bytes.
  Platform& platform = systemPlatform();
  ConnectionProbes& probes = systemConnectionProbes();
  return runProgram(__argc, __argv, platform, probes, [showCommand, &platform, &probes] {
    return runWindow(showCommand, platform, probes);
  });
}
