// What the slices of one export cycle share: the settings, where buchungen.txt stands, the failed
// and recovered rows gathered for the end, and the marks of the slice before on their way.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "export/marks_alongside.h"
#include "export/pending_conversion.h"
#include "export/summer_time.h"
#include "settings/export_settings.h"
#include "util/line_file.h"

namespace punchvane {

struct SliceRun {
  const ExportSettings& settings;
  const SummerTimeCorrection& summerTime;
  std::string exportFileIdentity;  // buchungen.txt as the last file stage left it
  bool last = false;               // the slice being exported is the last
  size_t slices = 0;               // slices whose lines went into buchungen.txt
  // The failed rows (with their fehler.txt lines) and recovered rows (checktime, id) of the
  // slices so far, in the order one read of them all gives.
  std::vector<std::pair<FailedRow, std::string>> failed{};
  std::vector<std::pair<std::string, std::string>> recovered{};
  Lines errorLines{};          // fehler.txt, once the last slice is there
  MarksAlongside alongside{};  // the marks of the slice before, while this one is exported

  // Takes over the failed and recovered rows and fehler.txt lines of a converted slice. With the
  // last slice, `failedRows`, `recoveredRows` and `errorLines` get those of all slices in the
  // order one read of them all gives: newest first, rows of one checktime in the order of the
  // slices (by id).
  void gather(ConvertedRows& converted, std::vector<FailedRow>& failedRows,
              std::vector<std::string>& recoveredRows);
};

}  // namespace punchvane
