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

// The holder of the server lock as the server shows it: its connection, user and client host.
std::string serverLockHolder(Connection& connection, const std::string& quotedName) {
  try {
    const Result used = connection.select("select is_used_lock(" + quotedName + ")");
    MYSQL_ROW row = used ? mysql_fetch_row(used.get()) : nullptr;
    if (row == nullptr || row[0] == nullptr) return {};
    const std::string id = row[0];
    // SHOW PROCESSLIST, which every server version has, lists the connections the user may see.
    const Result list = connection.select("show processlist");
    while (MYSQL_ROW process = list ? mysql_fetch_row(list.get()) : nullptr) {
      if (process[0] == nullptr || id != process[0]) continue;
      std::string text = "server connection " + id;
      if (process[1] != nullptr) text += std::string(" of user ") + process[1];
      if (process[2] != nullptr) text += std::string(" from ") + process[2];
      return text;
    }
    return "server connection " + id;
  } catch (const std::exception&) {
    return {};  // the holder stays unnamed; the lock's state is what counts
  }
}

}  // namespace

std::string exportLockName(const std::string& databaseName) { return "punchvane:" + databaseName; }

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

ExportLock::ExportLock(const ConnectionSettings& settings, const std::string& exportDir) {
  connection_ = std::make_unique<Connection>(settings);
  connection_->connect();
  const std::string name = exportLockName(settings.databaseName);
  const std::string quotedName = connection_->quote(name);
  {
    const Result taken = connection_->select("select get_lock(" + quotedName + ", " +
                                             std::to_string(kExportLockWait.count()) + ")");
    MYSQL_ROW row = taken ? mysql_fetch_row(taken.get()) : nullptr;
    if (row == nullptr || row[0] == nullptr) {
      connection_->fail("the lock \"" + name + "\" could not be taken");
    }
    if (std::string(row[0]) != "1") {
      std::string holder = serverLockHolder(*connection_, quotedName);
      const std::string local = localLockHolder(exportDir);
      if (!local.empty()) holder += (holder.empty() ? "" : "; the export directory: ") + local;
      throw ExporterBusy("Export cycle skipped: another export holds the lock \"" + name +
                         "\" of database " + settings.databaseName + " on the server" +
                         (holder.empty() ? std::string() : " (" + holder + ")") + waitText() +
                         kNothingDone);
    }
  }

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
