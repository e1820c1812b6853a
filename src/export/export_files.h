// The file stage of an export cycle and the error file: buchungen.txt, its rolling backup
// "Sicherung Buchungen.txt", timer.log and fehler.txt in the export directory.
#pragma once

#include <cstddef>
#include <string>

#include "export/export_line_list.h"
#include "export/regional_settings.h"
#include "util/date_time.h"
#include "util/inherited_names.h"
#include "util/line_file.h"

namespace punchvane {

inline constexpr const char* kExportFileName = "buchungen.txt";
inline constexpr const char* kMovedExportFileName = "buchungen.sic";
inline constexpr const char* kBackupFileName = "Sicherung Buchungen.txt";
inline constexpr const char* kLogFileName = "timer.log";
inline constexpr const char* kErrorFileName = "fehler.txt";
inline constexpr size_t kBackupLineLimit = 1000;

// Why a file stage ended before writing anything.
enum class EarlyEnd {
  None,
  ExportFileNotMovedAside,  // buchungen.txt exists and could not be renamed to buchungen.sic
  LeftoverNotRenamedBack,   // a buchungen.sic left by an interrupted stage could not be renamed
                            // back to the missing buchungen.txt
};

struct FileStageResult {
  // False when the stage ended early (see `earlyEnd`): nothing was written.
  bool completed = false;
  EarlyEnd earlyEnd = EarlyEnd::None;
  // The distinct lines this cycle produced (the first line of timer.log).
  size_t newLineCount = 0;
  // Whether the previous buchungen.txt was in line order and merged in one pass over it, rather
  // than read whole and sorted with the new lines.
  bool mergedInOnePass = false;
  // buchungen.txt as the stage left it (Platform::fileIdentity); empty when there is none or the
  // system does not tell.
  std::string exportFileIdentity;
  // The stage found nothing to add and buchungen.txt as the last stage left it, and wrote
  // neither it nor the backup.
  bool leftAlone = false;
};

// Merges `lines` (this cycle's lines; the stage takes them over) with the previous buchungen.txt
// and writes buchungen.txt, the backup and timer.log in `exportDir`. A buchungen.sic left by an
// interrupted stage is recovered first. Every file is replaced atomically, and buchungen.sic is
// deleted only once its lines are safely in buchungen.txt. Raises std::runtime_error with the
// file texts of line_file.h on any other failure. `exportFileHooks` are told about the write that
// puts this cycle's lines into buchungen.txt (not about a recovery's write), when there is one.
// The files are reached through `platform`.
//
// An idle stage leaves the files alone: with no line to add, no buchungen.sic, and buchungen.txt
// of the identity `leftLastTime` (the exportFileIdentity of the last stage that completed,
// empty for unknown) it is in line order already, and neither it nor the backup is written;
// timer.log is. A buchungen.txt that anyone changed since is put in order as before.
FileStageResult runFileStage(ExportLineList lines, const std::string& exportDir, const Clock& clock,
                             const RegionalSettings& regional, const ReplaceHooks* exportFileHooks,
                             Platform& platform, const std::string& leftLastTime = {});

// Writes timer.log in `exportDir`: the count of the distinct lines a cycle produced and the time.
// A cycle that went out in slices writes it once more with the count of all of them.
void writeExportLog(size_t newLineCount, const std::string& exportDir, const Clock& clock,
                    const RegionalSettings& regional, Platform& platform);

// The line a failed start-up leaves in fehler.txt in programDir: this prefix and the failure's
// text.
inline constexpr const char* kStartupFailurePrefix = inherited::kStartupFailurePrefix;

// Replaces fehler.txt in programDir by the one line of a failed start-up.
void writeStartupFailure(const std::string& failureText, Platform& platform);

// Writes `errorLines` to fehler.txt in `exportDir` when there is at least one; otherwise leaves an
// earlier fehler.txt as it is.
void writeErrorFile(const Lines& errorLines, const std::string& exportDir, Platform& platform);

}  // namespace punchvane
