#include "export/export_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "settings/program_dir.h"

namespace punchvane {

namespace {

// Renames `from` to `to` unless `to` exists; never replaces anything. Where the file system
// refuses the no-replace flag, a hard link (which fails on an existing target) and the removal of
// the old name do the same in two steps.
bool renameWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  if (::unlink(from.c_str()) != 0) {
    // Both names now lead to the same file; taking the new one away again leaves things as they
    // were.
    ::unlink(to.c_str());
    return false;
  }
  return true;
}

void addLines(ExportLineList& list, Lines lines) {
  for (std::string& line : lines) list.add(std::move(line));
}

// Deleting is best effort: a buchungen.sic that stays behind is recovered by the next stage.
void deleteFile(const std::string& path) { ::unlink(path.c_str()); }

// Brings back the lines of a buchungen.sic that an interrupted stage left behind. Returns false
// when the leftover could not be renamed back to buchungen.txt.
bool recoverMovedExportFile(const std::string& exportFile, const std::string& movedFile,
                            const ExportLineList& lines) {
  if (!fileExists(movedFile)) return true;
  if (!fileExists(exportFile)) return renameWithoutReplacing(movedFile, exportFile);
  // Both exist: buchungen.txt is the newer file, so its lines go in first and win over equal lines
  // of the older one. The list only borrows the order of `lines`, which outlives it.
  ExportLineList merged(
      std::shared_ptr<const LineOrder>(std::shared_ptr<const LineOrder>(), &lines.order()));
  addLines(merged, readLineFile(exportFile));
  addLines(merged, readLineFile(movedFile));
  writeLineViews(exportFile, merged.lineViews());
  deleteFile(movedFile);
  return true;
}

}  // namespace

FileStageResult runFileStage(ExportLineList lines, const std::string& exportDir, const Clock& clock,
                             const RegionalSettings& regional) {
  const std::string exportFile = pathInDir(exportDir, kExportFileName);
  const std::string movedFile = pathInDir(exportDir, kMovedExportFileName);
  FileStageResult result;

  removeStaleTemporaries(exportDir);
  if (!recoverMovedExportFile(exportFile, movedFile, lines)) {
    result.earlyEnd = EarlyEnd::LeftoverNotRenamedBack;
    return result;
  }

  Lines oldLines;
  bool moved = false;
  if (fileExists(exportFile)) {
    moved = renameWithoutReplacing(exportFile, movedFile);
    // The payroll system may take buchungen.txt away between the test and the rename; the stage
    // then starts a new file, as if the file had gone before. Anything else that keeps the file
    // in place stops the stage before anything is written.
    if (!moved && fileExists(exportFile)) {
      result.earlyEnd = EarlyEnd::ExportFileNotMovedAside;
      return result;
    }
    if (moved) oldLines = readLineFile(movedFile);
  }

  result.newLineCount = lines.size();
  addLines(lines, std::move(oldLines));

  // buchungen.sic goes only once its lines are in the new buchungen.txt, so a failed write
  // leaves them on disk for the next stage to recover.
  if (!lines.empty()) writeLineViews(exportFile, lines.lineViews());
  if (moved) deleteFile(movedFile);

  if (!lines.empty()) {
    const std::string backupFile = pathInDir(exportDir, kBackupFileName);
    if (fileExists(backupFile)) addLines(lines, readLineFile(backupFile));
    while (lines.size() > kBackupLineLimit) lines.removeFirst();
    writeLineViews(backupFile, lines.lineViews());
  }

  writeLineFile(pathInDir(exportDir, kLogFileName),
                {"Datens\xC3\xA4tze: " + std::to_string(result.newLineCount),
                 "Last tick : " + dateTimeText(clock.now(), regional)});
  result.completed = true;
  return result;
}

void writeStartupFailure(const std::string& failureText) {
  writeLineFile(pathInDir(programDir(), kErrorFileName), {kStartupFailurePrefix + failureText});
}

void writeErrorFile(const Lines& errorLines, const std::string& exportDir) {
  if (errorLines.empty()) return;
  writeLineFile(pathInDir(exportDir, kErrorFileName), errorLines);
}

}  // namespace punchvane
