#include "export/export_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace punchvane {

namespace {

constexpr std::chrono::milliseconds kPollStep{50};
constexpr const char* kNothingDone = "; nothing was written and no row was marked.";

std::string waitText() {
  return " and did not release it within " + std::to_string(kExportLockWait.count()) + " s";
}

std::string hostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::string programOf(long pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  if (!comm || !std::getline(comm, name)) return {};
  return name;
}

}  // namespace

std::string localLockHolder(const std::string& dir) {
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0) return {};
  char device[64];
  std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(info.st_dev), minor(info.st_dev),
                static_cast<unsigned long long>(info.st_ino));
  // Under a unit with ProcSubset=pid /proc/locks is hidden, and with ProtectProc=invisible the
  // processes of other users: the holder then stays unnamed.
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, type, mode, access, where;
    long pid = 0;
    if (!(fields >> number >> type) || type == "->") continue;  // a waiter, not a holder
    if (type != "FLOCK" || !(fields >> mode >> access >> pid >> where)) continue;
    if (where != device || pid <= 0) continue;
    const std::string program = programOf(pid);
    return (program.empty() ? std::string("a process") : program) + ", pid " + std::to_string(pid) +
           ", on host " + hostName();
  }
  return {};
}

ExportLock::ExportLock(BookingStore& store, const std::string& exportDir) {
  storeLock_ =
      store.lockExporters(kExportLockWait, [&exportDir] { return localLockHolder(exportDir); });

  dirFd_ = ::open(exportDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd_ < 0) return;
  const auto deadline = std::chrono::steady_clock::now() + kExportLockWait;
  while (::flock(dirFd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      // A file system without flock: the server lock alone keeps exporters apart there.
      ::close(dirFd_);
      dirFd_ = -1;
      return;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      const std::string holder = localLockHolder(exportDir);
      ::close(dirFd_);
      dirFd_ = -1;
      throw ExporterBusy("Export cycle skipped: another export holds the export directory \"" +
                         exportDir + "\"" + (holder.empty() ? std::string() : " (" + holder + ")") +
                         waitText() + kNothingDone);
    }
    std::this_thread::sleep_for(kPollStep);
  }
}

ExportLock::~ExportLock() {
  if (dirFd_ >= 0) ::close(dirFd_);
}

}  // namespace punchvane
