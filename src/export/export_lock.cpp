/*
 * Takes two locks in a fixed order, the store's and then the export directory's, and holds them
 * until destruction. The store does its own waiting and gets a callback that names the directory
 * lock's holder, while the directory lock is polled here. When the polling times out, the
 * exception also destroys the store lock already taken, so a skipped cycle keeps neither.
 */
#include "export/export_lock.h"

namespace punchvane {

namespace {

constexpr std::chrono::milliseconds kPollStep{50};
constexpr const char* kNothingDone = "; nothing was written and no row was marked.";

std::string waitText() {
  return " and did not release it within " + std::to_string(kExportLockWait.count()) + " s";
}

}  // namespace

std::string localLockHolder(const std::string& dir, Platform& platform) {
  return platform.directoryLockHolder(dir);
}

ExportLock::ExportLock(BookingStore& store, const std::string& exportDir, Platform& platform) {
  storeLock_ = store.lockExporters(
      kExportLockWait, [&exportDir, &platform] { return localLockHolder(exportDir, platform); });

  dirLock_ = platform.directoryLock(exportDir);
  if (!dirLock_) return;
  // The wait starts afresh here, so both locks together can take about 10 s.
  const auto deadline = platform.steadyNow() + kExportLockWait;
  for (;;) {
    const DirectoryLock::Attempt attempt = dirLock_->tryLock();
    if (attempt == DirectoryLock::Attempt::Taken) return;
    if (attempt == DirectoryLock::Attempt::Unavailable) {
      // A file system without flock: the server lock alone keeps exporters apart there.
      dirLock_.reset();
      return;
    }
    // Tested only after a failed attempt, so the lock is tried at least once; the last sleep can
    // end about 50 ms past the deadline.
    if (platform.steadyNow() >= deadline) {
      const std::string holder = localLockHolder(exportDir, platform);
      dirLock_.reset();
      throw ExporterBusy("Export cycle skipped: another export holds the export directory \"" +
                         exportDir + "\"" + (holder.empty() ? std::string() : " (" + holder + ")") +
                         waitText() + kNothingDone);
    }
    platform.sleepFor(kPollStep);
  }
}

ExportLock::~ExportLock() {
  // The directory's lock goes before the store's.
  dirLock_.reset();
}

}  // namespace punchvane
