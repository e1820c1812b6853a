/*
 * Connects, then optionally fetches; nullptr means the fetch was skipped, since even an empty
 * result yields an object.
 */
#include "export/start_up.h"

namespace punchvane {

std::shared_ptr<const FetchedRows> startUp(AttendanceDatabase& database, StartUpRows rows) {
  database.connect();
  if (rows == StartUpRows::Skip) return nullptr;
  return std::make_shared<const FetchedRows>(
      database.fetchPendingRows(AttendanceDatabase::PendingScope::All, nullptr));
}

}  // namespace punchvane
