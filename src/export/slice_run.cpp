/*
 * Carries failed and recovered rows from slice to slice by merging each new batch into sorted
 * lists, and hands the combined result to the caller's vectors when the last slice arrives.
 */
#include "export/slice_run.h"

#include <algorithm>
#include <iterator>

namespace punchvane {

void SliceRun::gather(ConvertedRows& converted, std::vector<FailedRow>& failedRows,
                      std::vector<std::string>& recoveredRows) {
  // A lone slice has nothing to merge with, so its lists pass through in the order they came.
  if (slices == 0 && last) {
    failedRows = std::move(converted.failed);
    recoveredRows = std::move(converted.recovered);
    errorLines = std::move(converted.errorLines);
    return;
  }
  std::vector<std::pair<FailedRow, std::string>> fresh;
  // Pairing by index keeps each error line with its row through the merge; errorLines needs an
  // entry for every failed row.
  for (size_t i = 0; i < converted.failed.size(); ++i) {
    fresh.emplace_back(std::move(converted.failed[i]), std::move(converted.errorLines[i]));
  }
  std::vector<std::pair<FailedRow, std::string>> merged;
  // Both inputs must already be newest first. On equal times std::merge takes the held row first:
  // held 10:00, 08:00 and fresh 10:00, 09:00 give held 10:00, fresh 10:00, 09:00, 08:00.
  std::merge(std::make_move_iterator(failed.begin()), std::make_move_iterator(failed.end()),
             std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()),
             std::back_inserter(merged),
             [](const auto& a, const auto& b) { return a.first.checktime > b.first.checktime; });
  failed = std::move(merged);
  std::vector<std::pair<std::string, std::string>> recoveredNow;
  for (size_t i = 0; i < converted.recovered.size(); ++i) {
    recoveredNow.emplace_back(std::move(converted.recoveredCheckTimes[i]),
                              std::move(converted.recovered[i]));
  }
  std::vector<std::pair<std::string, std::string>> recoveredMerged;
  std::merge(recovered.begin(), recovered.end(), recoveredNow.begin(), recoveredNow.end(),
             std::back_inserter(recoveredMerged),
             [](const auto& a, const auto& b) { return a.first > b.first; });
  recovered = std::move(recoveredMerged);
  // Until the last slice, the caller's vectors stay untouched.
  if (!last) return;
  failedRows.clear();
  recoveredRows.clear();
  errorLines.clear();
  for (auto& [row, line] : failed) {
    failedRows.push_back(std::move(row));
    errorLines.push_back(std::move(line));
  }
  for (auto& [checktime, id] : recovered) recoveredRows.push_back(std::move(id));
}

}  // namespace punchvane
