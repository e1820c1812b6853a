// The exporters' lock on the database server: a named lock (GET_LOCK), named after the database,
// so that no two Punchvane processes, on one host or on several, run cycles against the same
// database at the same moment.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "db/booking_store.h"
#include "db/connection.h"
#include "db/connection_settings.h"

namespace punchvane {

// The server lock's name for a database: "punchvane:icdat".
std::string exportLockName(const std::string& databaseName);

// The text of ExporterBusy for the server lock of `databaseName`, held beyond `wait` by
// `serverHolder` as the server shows it, with `localHolder`, the holder of the export directory on
// this host (either empty when unknown):
//   Export cycle skipped: another export holds the lock "punchvane:icdat" of database icdat on
//   the server (<server holder>; the export directory: <local holder>) and did not release it
//   within 5 s; nothing was written and no row was marked.
std::string serverLockBusyText(const std::string& databaseName, const std::string& serverHolder,
                               const std::string& localHolder, std::chrono::seconds wait);

// The server lock, taken on a connection of its own, so that it stays held when the cycle's
// connection is lost, and is released when the object goes or the process dies.
class ServerExporterLock : public ExporterLock {
 public:
  // Connects and takes the lock (up to `wait`). Raises ExporterBusy when it stays taken, naming
  // the server's holder and what `localHolder` tells, and the connection's failure when the
  // server cannot be reached.
  ServerExporterLock(const ConnectionSettings& settings, std::chrono::seconds wait,
                     const std::function<std::string()>& localHolder, Platform& platform,
                     ConnectionProbes& probes);

 private:
  Connection connection_;
};

}  // namespace punchvane
