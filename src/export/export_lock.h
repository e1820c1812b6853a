// One exporter at a time: an export cycle holds a named lock on the database server, named after
// the database, and an exclusive flock on the export directory, so that no two Punchvane processes
// (windows, services, single cycles; on one host or on several) run cycles against the same
// database or into the same export directory at the same moment.
#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "db/connection.h"
#include "db/connection_settings.h"

namespace punchvane {

// How long a cycle waits for each lock before it skips.
inline constexpr std::chrono::seconds kExportLockWait{5};

// The server lock's name for a database: "punchvane:icdat".
std::string exportLockName(const std::string& databaseName);

// Another process held a lock beyond the wait; the text names the lock and, where known, the
// holder (host, program, pid), and says that nothing was written or marked.
class ExporterBusy : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ExportLock {
 public:
  // Takes the server lock on a connection of its own (GET_LOCK, up to kExportLockWait), then the
  // flock on `exportDir` (polled up to kExportLockWait). Raises ExporterBusy when either stays
  // taken, and the connection's failure when the server cannot be reached. A directory that
  // cannot be opened is not locked: the cycle's file stage reports it in its own words.
  ExportLock(const ConnectionSettings& settings, const std::string& exportDir);
  // Releases both: closing the directory drops the flock, closing the connection the server lock
  // (also when the process dies).
  ~ExportLock();
  ExportLock(const ExportLock&) = delete;
  ExportLock& operator=(const ExportLock&) = delete;

 private:
  std::unique_ptr<Connection> connection_;
  int dirFd_ = -1;
};

// Who holds the flock on `dir`, as far as this host lets us see it (/proc/locks): "punchvaned,
// pid 1234, on host h"; empty when unknown.
std::string localLockHolder(const std::string& dir);

}  // namespace punchvane
