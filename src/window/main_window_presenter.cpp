#include "window/main_window_presenter.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "db/connection_settings.h"
#include "export/export_files.h"
#include "export/settings_files.h"
#include "export/start_up.h"
#include "settings/export_settings.h"
#include "settings/program_dir.h"
#include "window/error_report.h"

namespace punchvane {

void MainWindowPresenter::startUp() {
  runGuarded([this] {
    // Nothing is read without both settings files: the export waits for them, and the status
    // line says what is missing until refreshStatusLine() finds them there.
    if (const std::optional<std::string> missing = missingSettingsFiles(programDir(), platform_)) {
      if (control_.holdForSettings(*missing)) {
        view_.setRunCaption(control_.runCaption());
        writeStartupFailure(*missing, platform_);
        reportWarning(*missing);
      }
      return;
    }
    std::optional<std::string> failure;
    try {
      if (control_.heldForSettings()) {
        database_.useSettings(readConnectionSettings(programDir(), platform_, probes_));
        control_.releaseSettingsHold();
        view_.setRunCaption(control_.runCaption());
      }
      view_.showRows(punchvane::startUp(database_, StartUpRows::Fetch));
      // The service's rule: a value below 1000 raised to it, the default for one of 0 or below.
      const IntervalSetting interval = readIntervalSetting(platform_);
      timer_.setInterval(static_cast<uint32_t>(interval.effective()));
      if (const std::string warning = interval.warning(); !warning.empty()) {
        reportWarning(warning);
      }
    } catch (const std::exception& caught) {
      failure = caught.what();
    }
    if (failure) writeStartupFailure(*failure, platform_);
  });
}

void MainWindowPresenter::toggleExport() {
  runGuarded([this] {
    control_.toggleExport();
    view_.setRunCaption(control_.runCaption());
  });
}

void MainWindowPresenter::runExportCycle() {
  runGuarded([this] {
    if (!control_.beginCycle()) return;
    view_.startCycle();
  });
}

void MainWindowPresenter::refreshStatusLine() {
  // The files the export waits for are looked for every second, so that writing them is enough.
  if (control_.heldForSettings() && !control_.cycleRunning()) startUp();
  runGuarded([this] { view_.setStatusText(control_.statusLine(clock_.now(), regional_)); });
}

void MainWindowPresenter::finishCycle(const CycleReport& report) {
  runGuarded([&] {
    const CycleEnd end = control_.endCycle(report);
    if (end.clearGrid) view_.showRows(nullptr);
    view_.hideProgress();
    view_.setRunCaption(control_.runCaption());
    // A warning box holds up nothing, so a cycle that goes on never waits for the operator.
    for (const std::string& warning : end.warnings) reportWarning(warning);
    if (end.failure) throw std::runtime_error(*end.failure);
  });
  view_.cycleEndShown();
  if (control_.endRequested()) view_.closeWindow();
}

void MainWindowPresenter::openParameterDialog() {
  runGuarded([this] { view_.showParameterDialog(); });
}

void MainWindowPresenter::endProgram() {
  runGuarded([this] { view_.closeWindow(); });
}

}  // namespace punchvane
