#include "export/export_files.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/program_dir.h"
#include "util/line_reader.h"

namespace punchvane {

namespace {

// Renames `from` to `to` unless `to` exists; never replaces anything.
bool renameWithoutReplacing(const std::string& from, const std::string& to, Platform& platform) {
  return platform.renameWithoutReplacing(from, to) == kNoError;
}

void addLines(ExportLineList& list, Lines lines) {
  for (std::string& line : lines) list.add(std::move(line));
}

// Deleting is best effort: a buchungen.sic that stays behind is recovered by the next stage.
void removeMovedFile(const std::string& path, Platform& platform) { platform.deleteFile(path); }

// Brings back the lines of a buchungen.sic that an interrupted stage left behind. Returns false
// when the leftover could not be renamed back to buchungen.txt.
bool recoverMovedExportFile(const std::string& exportFile, const std::string& movedFile,
                            const ExportLineList& lines, Platform& platform) {
  if (!fileExists(movedFile, platform)) return true;
  if (!fileExists(exportFile, platform)) {
    return renameWithoutReplacing(movedFile, exportFile, platform);
  }
  // Both exist: buchungen.txt is the newer file, so its lines go in first and win over equal lines
  // of the older one. The list only borrows the order of `lines`, which outlives it.
  ExportLineList merged(
      std::shared_ptr<const LineOrder>(std::shared_ptr<const LineOrder>(), &lines.order()));
  addLines(merged, readLineFile(exportFile, platform));
  addLines(merged, readLineFile(movedFile, platform));
  writeLineViews(exportFile, merged.lineViews(), nullptr, platform);
  removeMovedFile(movedFile, platform);
  return true;
}

// The highest lines written so far, up to the backup's limit: a ring over the last lines of a file
// written in line order. Its strings keep their room, so following a file of a million lines
// costs no allocation per line.
class HighestLines {
 public:
  void add(std::string_view line) {
    settle();
    put(line);
  }

  // Whole lines written at once, each ended by CR LF. They are looked at only when lines after
  // them leave room among the highest: a file copied in blocks is not cut into lines.
  void addBlock(std::string_view lines) {
    if (static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n')) >= kBackupLineLimit) {
      ring_.clear();
      next_ = 0;
      block_.clear();
    } else {
      settle();
    }
    block_.assign(lines);
  }

  // Adds the lines, lowest first, to `list`.
  void addTo(ExportLineList& list) {
    settle();
    for (size_t i = 0; i < ring_.size(); ++i) list.add(ring_[(next_ + i) % ring_.size()]);
  }

 private:
  void put(std::string_view line) {
    if (ring_.size() < kBackupLineLimit) {
      ring_.emplace_back(line);
    } else {
      ring_[next_].assign(line);
      next_ = (next_ + 1) % kBackupLineLimit;
    }
  }

  // Puts the last lines of the block held into the ring.
  void settle() {
    if (block_.empty()) return;
    const std::string_view lines(block_);
    size_t from = lines.size();  // where the last kBackupLineLimit lines begin
    for (size_t count = 0; from >= 2 && count < kBackupLineLimit; ++count) {
      const size_t lf = lines.rfind('\n', from - 2);
      from = lf == std::string_view::npos ? 0 : lf + 1;
    }
    while (from < lines.size()) {
      const size_t end = lines.find("\r\n", from);
      put(lines.substr(from, end - from));
      from = end + 2;
    }
    block_.clear();
  }

  std::vector<std::string> ring_;
  size_t next_ = 0;    // the oldest line once the ring is full
  std::string block_;  // lines after those of the ring (addBlock), not yet cut into lines
};

// Writes the merge of `lines` and the lines of `oldFile` to `exportFile` in one pass over the old
// file, when the old file is in line order; keeps its highest lines in `highest`. Yields the same
// lines as adding the old lines to `lines` one by one: of equal lines the new one stays over an
// old one, and the first of equal old lines over the later ones. Returns false, with nothing
// written, at the first old line that sorts below the one before it. A file `written` by the last
// stage, untouched since, is in line order without two equal lines: its lines are not compared
// with each other.
bool mergeOrderedFile(const ExportLineList& lines, const std::string& oldFile,
                      const std::string& exportFile, HighestLines& highest,
                      const ReplaceHooks* hooks, Platform& platform, bool written) {
  const LineOrder& order = lines.order();
  const std::vector<std::string_view> fresh = lines.lineViews();
  LineReader reader(oldFile, LineReader::kDefaultBufferSize, platform);
  bool ordered = true;
  const auto produce = [&](LineSink& sink) {
    const auto take = [&](std::string_view line) {
      sink.put(line);
      highest.add(line);
    };
    size_t next = 0;  // the lowest new line not yet written
    std::string line;
    std::string previous;  // the last old line that was not dropped as equal to the one before
    bool first = true;
    // A file this stage wrote holds whole lines ended by CR LF: the whole old lines the reader
    // holds go out as they are when the last of them sorts below the next new line. When it does
    // not, the lines go one by one until a new line went.
    size_t blockRefusedAt = std::numeric_limits<size_t>::max();
    for (;;) {
      if (written && next != blockRefusedAt) {
        const std::string_view held = reader.buffered();
        const size_t lf = held.rfind('\n');
        if (lf != std::string_view::npos && lf > 0 && held[lf - 1] == '\r') {
          const std::string_view block = held.substr(0, lf + 1);
          const size_t before = lf < 2 ? std::string_view::npos : block.rfind('\n', lf - 2);
          const size_t lastStart = before == std::string_view::npos ? 0 : before + 1;
          const std::string_view last = block.substr(lastStart, lf - 1 - lastStart);
          if (next == fresh.size() || order.compare(fresh[next], last) > 0) {
            sink.putLines(block);
            highest.addBlock(block);
            reader.skip(block.size());
            first = false;
            continue;
          }
          blockRefusedAt = next;
        }
      }
      if (!reader.next(line)) break;
      if (!first && !written) {
        if (line == previous) continue;
        const int toPrevious = order.compare(line, previous);
        if (toPrevious < 0) {
          ordered = false;
          return false;
        }
        if (toPrevious == 0) continue;
      }
      first = false;
      // Every new line below the old one goes first; a new line equal to it takes its place.
      int toNew = 1;
      while (next < fresh.size() && (toNew = order.compare(fresh[next], line)) < 0) {
        take(fresh[next++]);
      }
      if (next < fresh.size() && toNew == 0) {
        take(fresh[next++]);
      } else {
        take(line);
      }
      previous.swap(line);
    }
    while (next < fresh.size()) take(fresh[next++]);
    return true;
  };
  writeLineStream(exportFile, produce, hooks, platform);
  return ordered;
}

// Folds `lines` (the lines of the new buchungen.txt, or at least their highest) and the lines of
// the previous backup into the backup of the highest lines.
void writeBackup(ExportLineList& lines, const std::string& exportDir, Platform& platform) {
  const std::string backupFile = pathInDir(exportDir, kBackupFileName);
  if (fileExists(backupFile, platform)) addLines(lines, readLineFile(backupFile, platform));
  while (lines.size() > kBackupLineLimit) lines.removeFirst();
  writeLineViews(backupFile, lines.lineViews(), nullptr, platform);
}

}  // namespace

void writeExportLog(size_t newLineCount, const std::string& exportDir, const Clock& clock,
                    const RegionalSettings& regional, Platform& platform) {
  writeLineFile(pathInDir(exportDir, kLogFileName),
                {"Datens\xC3\xA4tze: " + std::to_string(newLineCount),
                 "Last tick : " + dateTimeText(clock.now(), regional)},
                platform);
}

namespace {

void writeTimerLog(size_t newLineCount, const std::string& exportDir, const Clock& clock,
                   const RegionalSettings& regional, Platform& platform) {
  writeExportLog(newLineCount, exportDir, clock, regional, platform);
}

}  // namespace

FileStageResult runFileStage(ExportLineList lines, const std::string& exportDir, const Clock& clock,
                             const RegionalSettings& regional, const ReplaceHooks* exportFileHooks,
                             Platform& platform, const std::string& leftLastTime) {
  const std::string exportFile = pathInDir(exportDir, kExportFileName);
  const std::string movedFile = pathInDir(exportDir, kMovedExportFileName);
  FileStageResult result;

  removeStaleTemporaries(exportDir, platform);
  // Written by the last stage and touched by no one since: merging nothing into it would write
  // the same bytes again, a new file to whoever watches its time.
  if (lines.empty() && !leftLastTime.empty() && !fileExists(movedFile, platform)) {
    const std::optional<std::string> identity = platform.fileIdentity(exportFile);
    if (identity && *identity == leftLastTime) {
      writeTimerLog(0, exportDir, clock, regional, platform);
      result.exportFileIdentity = *identity;
      result.leftAlone = true;
      result.completed = true;
      return result;
    }
  }
  if (!recoverMovedExportFile(exportFile, movedFile, lines, platform)) {
    result.earlyEnd = EarlyEnd::LeftoverNotRenamedBack;
    return result;
  }

  // Written by the last stage and touched by no one since: in line order already.
  const bool written =
      !leftLastTime.empty() && platform.fileIdentity(exportFile).value_or("") == leftLastTime;
  bool moved = false;
  if (fileExists(exportFile, platform)) {
    moved = renameWithoutReplacing(exportFile, movedFile, platform);
    // The payroll system may take buchungen.txt away between the test and the rename; the stage
    // then starts a new file, as if the file had gone before. Anything else that keeps the file
    // in place stops the stage before anything is written.
    if (!moved && fileExists(exportFile, platform)) {
      result.earlyEnd = EarlyEnd::ExportFileNotMovedAside;
      return result;
    }
  }

  result.newLineCount = lines.size();

  // The file written last time is in line order, so it is merged in one pass, holding only the new
  // lines and the highest lines written; a file someone has put out of order is sorted whole.
  // buchungen.sic goes only once its lines are in the new buchungen.txt, so a failed write
  // leaves them on disk for the next stage to recover.
  HighestLines highest;
  if (moved &&
      mergeOrderedFile(lines, movedFile, exportFile, highest, exportFileHooks, platform, written)) {
    result.mergedInOnePass = true;
    removeMovedFile(movedFile, platform);
    ExportLineList backup(
        std::shared_ptr<const LineOrder>(std::shared_ptr<const LineOrder>(), &lines.order()));
    highest.addTo(backup);
    if (!backup.empty()) writeBackup(backup, exportDir, platform);
  } else {
    if (moved) addLines(lines, readLineFile(movedFile, platform));
    if (!lines.empty()) {
      writeLineViews(exportFile, lines.lineViews(), exportFileHooks, platform);
    }
    if (moved) removeMovedFile(movedFile, platform);
    if (!lines.empty()) writeBackup(lines, exportDir, platform);
  }

  writeTimerLog(result.newLineCount, exportDir, clock, regional, platform);
  result.exportFileIdentity = platform.fileIdentity(exportFile).value_or("");
  result.completed = true;
  return result;
}

void writeStartupFailure(const std::string& failureText, Platform& platform) {
  writeLineFile(pathInDir(programDir(), kErrorFileName), {kStartupFailurePrefix + failureText},
                platform);
}

void writeErrorFile(const Lines& errorLines, const std::string& exportDir, Platform& platform) {
  if (errorLines.empty()) return;
  writeLineFile(pathInDir(exportDir, kErrorFileName), errorLines, platform);
}

}  // namespace punchvane
