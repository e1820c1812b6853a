// Windows only: the entry of punchvane.exe, the window on Windows. Without arguments the window
// runs; --once runs one export cycle without it, as on Linux.
// windows.h comes before the other Windows headers.
// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <stdlib.h>
// clang-format on

#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "service/single_cycle.h"
#include "settings/program_options.h"
#include "winui/error_report.h"
#include "winui/main_window.h"

namespace {

using namespace punchvane;

constexpr const char* kUsage = "Usage: punchvane [--once] [--dir DIR] [--help] [--version]";

const Clock& systemClock() {
  static const SystemClock clock;
  return clock;
}

int runWindow(int showCommand) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES |
                                                     ICC_BAR_CLASSES | ICC_PROGRESS_CLASS |
                                                     ICC_UPDOWN_CLASS};
  ::InitCommonControlsEx(&controls);
  // The folder chooser is a COM object of the shell.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

  int exitCode = 0;
  {
    std::unique_ptr<MainWindow> mainWindow;
    try {
      mainWindow = std::make_unique<MainWindow>(systemClock());
    } catch (const std::exception& failure) {
      reportError(failure);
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
  bool once = false;
  std::string usageError;
  const ProgramOptions options = parseProgramOptions(
      __argc, __argv,
      [&](const std::string& arg) {
        if (arg != "--once") return unknownOption(arg);
        once = true;
        return std::string();
      },
      usageError);
  switch (options) {
    case ProgramOptions::Help:
      std::cout << kUsage << "\n";
      return 0;
    case ProgramOptions::Version:
      std::cout << "punchvane " << PUNCHVANE_VERSION << "\n";
      return 0;
    case ProgramOptions::UsageError:
      std::cerr << "punchvane: " << usageError << "\n" << kUsage << "\n";
      return 2;
    case ProgramOptions::Run:
      break;
  }
  if (once) return runOnce();
  return runWindow(showCommand);
}
