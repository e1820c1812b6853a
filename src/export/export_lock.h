// One exporter at a time: an export cycle holds the exporters' lock of its database (on the server
// a named lock, named after the database: server_exporter_lock.h) and an exclusive flock on the
// export directory, so that no two Punchvane processes
// (windows, services, single cycles; on one host or on several) run cycles against the same
// database or into the same export directory at the same moment.
#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "db/booking_store.h"
#include "platform/platform.h"

namespace punchvane {

// How long a cycle waits for each lock before it skips.
inline constexpr std::chrono::seconds kExportLockWait{5};

class ExportLock {
 public:
  // Takes the store's exporters' lock (BookingStore::lockExporters, up to kExportLockWait), then
  // the flock on `exportDir` (polled up to kExportLockWait). Raises ExporterBusy when either stays
  // taken, and the store's failure when it cannot be reached. A directory that cannot be opened
  // is not locked: the cycle's file stage reports it in its own words. The directory is locked
  // through `platform` (DirectoryLock), which must outlive the lock.
  ExportLock(BookingStore& store, const std::string& exportDir, Platform& platform);
  // Releases both: the directory's lock, then the store's lock.
  ~ExportLock();
  ExportLock(const ExportLock&) = delete;
  ExportLock& operator=(const ExportLock&) = delete;

 private:
  std::unique_ptr<ExporterLock> storeLock_;
  std::unique_ptr<DirectoryLock> dirLock_;
};

// Who holds the flock on `dir`, as far as this host lets us see it (/proc/locks): "punchvaned,
// pid 1234, on host h"; empty when unknown (Platform::directoryLockHolder).
std::string localLockHolder(const std::string& dir, Platform& platform);

}  // namespace punchvane
