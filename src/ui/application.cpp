#include "ui/application.h"

#include <QApplication>
#include <memory>

#include "ui/error_report.h"
#include "ui/main_window.h"
#include "util/date_time.h"
#include "window/error_report.h"

namespace punchvane {

int runApplication(int& argc, char** argv, Platform& platform, ConnectionProbes& probes) {
  QApplication application(argc, argv);
  useQtErrorReportBoxes();
  // The name the desktop shows for the program; window captions stay as they are set.
  QApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));

  const SystemClock clock(platform);
  const auto mainWindow =
      makeReported([&] { return std::make_unique<MainWindow>(clock, platform, probes); });
  if (!mainWindow) return 1;
  mainWindow->show();
  return application.exec();
}

}  // namespace punchvane
