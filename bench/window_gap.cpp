// Responsiveness of the window during one export cycle, for bench/run.py.
//
//   window_gap PROGRAMDIR
//
// Creates the main window MainWindow on PROGRAMDIR (Datenbank.ini, Konfig.ini) and shows it, which
// connects and fills the grid as at start-up. At the first status refresh (statusTimer) after that
// it runs one export cycle in the window, as a tick of exportTimer would, and keeps the message
// loop going until the first status refresh after the cycle. Prints:
//   - the cycle's wall time and the rows it exported (from the database's point of view: the
//     status line and the grid are what is measured here);
//   - the longest gap between two status refreshes from the last one before the cycle to the
//     first one after it (the status timer fires every 1000 ms, so 1.0 s is the floor);
//   - the longest gap between two ticks of a 20 ms probe timer during the cycle: the longest
//     stretch in which the window processed no messages, and when in the cycle it began; and
//     the longest such stretch after the window first processed messages in the cycle;
//   - the longest such stretch in each part of the cycle: "opening" (from the start of the cycle
//     to the first message processing, the export query's select among it), "walk" (over the
//     rows), "file stage" (from the last row to the first message processing after buchungen.txt
//     appeared in the export directory: the file stage, the error file and the first marking
//     statement), "marking" (between marking statements) and "end" (from the last message
//     processing to the end of the cycle: the commit, closing the query, the grid);
//   - the progress bar while the rows are marked: its lowest and highest value and its maximum.
// The export directory must not hold buchungen.txt before the cycle.
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise. A failure that reaches
// the general error report is printed and makes the exit code 1.
#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>
#include <QtGlobal>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "export/export_files.h"
#include "settings/export_settings.h"
#include "settings/program_dir.h"
#include "ui/error_report.h"
#include "ui/main_window.h"
#include "ui/row_table_model.h"

namespace {

constexpr int kProbeInterval = 20;

struct Gap {
  qint64 length = 0;  // milliseconds
  qint64 start = 0;   // milliseconds after the first time
};

// The longest difference between neighbours in `times` (milliseconds).
Gap longestGap(const std::vector<qint64>& times) {
  Gap longest;
  for (size_t i = 1; i < times.size(); ++i) {
    if (times[i] - times[i - 1] > longest.length) {
      longest.length = times[i] - times[i - 1];
      longest.start = times[i - 1] - times.front();
    }
  }
  return longest;
}

// The parts of a cycle as the probe sees them; a stretch between two probe ticks belongs to the
// part named by the ticks around it.
enum class CyclePart { Opening, Walk, FileStage, Marking, End };
constexpr const char* kCyclePartNames[] = {"opening", "walk", "file stage", "marking", "end"};

struct ProbeTick {
  qint64 time = 0;                 // milliseconds
  bool exportFileWritten = false;  // buchungen.txt exists: the file stage is over
};

// The longest stretch between neighbouring ticks in each part of the cycle (milliseconds). The
// first tick is the start of the cycle and the last its end.
std::vector<qint64> longestGapByPart(const std::vector<ProbeTick>& ticks) {
  std::vector<qint64> longest(std::size(kCyclePartNames), 0);
  for (size_t i = 1; i < ticks.size(); ++i) {
    CyclePart part;
    if (i == 1) {
      part = CyclePart::Opening;
    } else if (i + 1 == ticks.size()) {
      part = ticks[i - 1].exportFileWritten ? CyclePart::End : CyclePart::FileStage;
    } else if (!ticks[i - 1].exportFileWritten) {
      part = ticks[i].exportFileWritten ? CyclePart::FileStage : CyclePart::Walk;
    } else {
      part = CyclePart::Marking;
    }
    qint64& slot = longest[static_cast<size_t>(part)];
    slot = std::max(slot, ticks[i].time - ticks[i - 1].time);
  }
  return longest;
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  // QApplication takes the whole locale from the environment; the figures keep their full stop.
  std::setlocale(LC_NUMERIC, "C");
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_gap PROGRAMDIR\n");
    return 2;
  }
  punchvane::setProgramDir(argv[1]);

  std::vector<std::string> failures;
  punchvane::setErrorReportHook([&](const std::string&, const std::string& text) {
    failures.push_back(text);
    return true;
  });

  const punchvane::SystemClock systemClock(punchvane::systemPlatform());
  try {
    punchvane::MainWindow form(systemClock, punchvane::systemPlatform(),
                               punchvane::systemConnectionProbes());
    QElapsedTimer clock;
    clock.start();

    enum class Phase { BeforeCycle, InCycle, AfterCycle } phase = Phase::BeforeCycle;
    std::vector<qint64> refreshes;  // status refreshes from the last one before the cycle on
    std::vector<qint64> probes;     // probe ticks during the cycle
    std::vector<ProbeTick> ticks;   // the same with what the probe saw
    qint64 cycleStart = 0;
    qint64 cycleEnd = 0;
    const std::filesystem::path exportFile =
        punchvane::pathInDir(punchvane::readExportSettings(punchvane::systemPlatform()).exportDir,
                             punchvane::kExportFileName);
    int markingBarLowest = -1;
    int markingBarHighest = -1;
    int markingBarMaximum = -1;

    QTimer probe;
    probe.setInterval(kProbeInterval);
    QObject::connect(&probe, &QTimer::timeout, [&] {
      if (phase != Phase::InCycle) return;
      const qint64 now = clock.elapsed();
      probes.push_back(now);
      const bool written = std::filesystem::exists(exportFile);
      ticks.push_back({now, written});
      if (written && form.progressBar->isVisible()) {
        const int value = form.progressBar->value();
        markingBarLowest = markingBarLowest < 0 ? value : std::min(markingBarLowest, value);
        markingBarHighest = std::max(markingBarHighest, value);
        markingBarMaximum = form.progressBar->maximum();
      }
    });

    // Connected after the window's own handler, so this runs right after each status refresh.
    QObject::connect(form.statusTimer, &QTimer::timeout, [&] {
      const qint64 now = clock.elapsed();
      switch (phase) {
        case Phase::BeforeCycle:
          phase = Phase::InCycle;
          refreshes.assign(1, now);
          QTimer::singleShot(0, &form, [&] {
            cycleStart = clock.elapsed();
            probes.assign(1, cycleStart);
            ticks.assign(1, {cycleStart, false});
            probe.start();
            form.runExportCycle();
            cycleEnd = clock.elapsed();
            probes.push_back(cycleEnd);
            ticks.push_back({cycleEnd, true});
            probe.stop();
            phase = Phase::AfterCycle;
          });
          break;
        case Phase::InCycle:
          refreshes.push_back(now);
          break;
        case Phase::AfterCycle:
          refreshes.push_back(now);
          QCoreApplication::quit();
          break;
      }
    });

    form.show();
    const qint64 openedAt = clock.elapsed();
    if (!failures.empty() || !form.gridModel->rows()) {
      std::fprintf(stderr, "window_gap: the start-up failed (see fehler.txt in %s)\n", argv[1]);
      return 1;
    }
    QApplication::exec();

    std::printf("start-up: %.3f s\n", openedAt / 1000.0);
    std::printf("cycle: %.3f s\n", (cycleEnd - cycleStart) / 1000.0);
    std::printf("status refreshes: %zu\n", refreshes.size());
    const Gap status = longestGap(refreshes);
    const Gap silent = longestGap(probes);
    // The same once the window has processed messages for the first time in the cycle: the walk
    // over the rows, the file stage and the update statements.
    const Gap silentLater = longestGap(
        std::vector<qint64>(probes.begin() + std::min<size_t>(1, probes.size()), probes.end()));
    std::printf("longest status gap: %.3f s\n", status.length / 1000.0);
    std::printf("longest gap without message processing: %.3f s (from %.3f s into the cycle)\n",
                silent.length / 1000.0, silent.start / 1000.0);
    std::printf("longest gap without message processing after the first: %.3f s\n",
                silentLater.length / 1000.0);
    const std::vector<qint64> byPart = longestGapByPart(ticks);
    std::printf("longest gap without message processing by part:");
    for (size_t p = 0; p < byPart.size(); ++p) {
      std::printf("%s %s %.3f s", p == 0 ? "" : ",", kCyclePartNames[p], byPart[p] / 1000.0);
    }
    std::printf("\n");
    if (markingBarMaximum < 0) {
      std::printf("progress bar while marking: not seen\n");
    } else {
      std::printf("progress bar while marking: %d to %d of %d\n", markingBarLowest,
                  markingBarHighest, markingBarMaximum);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "window_gap: %s\n", e.what());
    return 1;
  }
  for (const std::string& text : failures) std::fprintf(stderr, "window_gap: %s\n", text.c_str());
  return failures.empty() ? 0 : 1;
}
