#include "export/start_up.h"

namespace punchvane {

std::shared_ptr<const FetchedRows> startUp(AttendanceDatabase& database, StartUpRows rows) {
  // Before anything can fail: a start-up that fails (the server not yet reachable) must not leave
  // later cycles on the initial statement.
  database.useStartupStatement();
  database.connect();
  if (rows == StartUpRows::Skip) return nullptr;
  return std::make_shared<const FetchedRows>(
      database.fetchPendingRows(AttendanceDatabase::PendingScope::All));
}

}  // namespace punchvane
