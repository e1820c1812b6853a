#include "ui/application.h"

#include <QApplication>
#include <exception>
#include <memory>

#include "ui/error_report.h"
#include "ui/main_window.h"

namespace punchvane {

int runApplication(int& argc, char** argv) {
  QApplication application(argc, argv);
  useQtErrorReportBoxes();
  // The name the desktop shows for the program; window captions stay as they are set.
  QApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));

  std::unique_ptr<MainWindow> mainWindow;
  try {
    mainWindow = std::make_unique<MainWindow>();
  } catch (const std::exception& failure) {
    reportError(failure);
    return 1;
  }
  mainWindow->show();
  return application.exec();
}

}  // namespace punchvane
