// A platform for tests that injects faults: the system's platform over real files (in a test's
// temporary directory), except that a chosen operation on a chosen file fails with a system error
// (its text the system's own), the process "crashes" at a chosen rename, or another process holds
// the export directory's lock. Its waits take no time: a sleep only moves its steady clock on.
// Every other call goes to the platform it wraps (PlatformWrapper).
#pragma once

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform_wrapper.h"

namespace punchvane::test {

// Raised where a crash was asked for. Not a std::exception, so that no handler of the program
// takes it for a failure it can report: it ends the cycle as a killed process would.
struct SimulatedCrash {
  std::string where;
};

class FaultPlatform : public PlatformWrapper {
 public:
  // The operations a fault can be put on. A file is named by its file name, that of the file a
  // temporary file is written for (".buchungen.txt.<pid>.<n>.tmp" counts as "buchungen.txt"); a
  // rename by the name it gives.
  enum class Operation {
    Create,         // a new (temporary) file
    Write,          // writing it
    Sync,           // syncing it
    Rename,         // renaming a file into place, replacing what is there
    RenameAside,    // renaming without replacing (buchungen.txt to buchungen.sic and back)
    Delete,         // deleting a file
    SyncDirectory,  // syncing the directory after a rename; named by the directory's path
  };
  enum class CrashPoint { BeforeRename, AfterRename };

  // Injects its faults into the calls to `system`, the system's platform, which must outlive it.
  explicit FaultPlatform(Platform& system) : PlatformWrapper(system) {}

  // The `nth` (from 1) `operation` on `name` from now fails once with `error`.
  void failOn(Operation operation, std::string name, SystemError error = EIO, int nth = 1);
  // The next Rename or RenameAside (`operation`) to `name` crashes the process before or after it
  // renames: SimulatedCrash is raised, and from then on the files stay as the crash left them (no
  // temporary file is taken away) until restart().
  void crashAt(Operation operation, std::string name, CrashPoint point);
  // The process starts again after a crash, under a new process id; the old one no longer runs.
  void restart();
  // Another process holds the lock of every directory, named as `holder`; std::nullopt frees it.
  void holdDirectoryLocks(std::optional<std::string> holder) { lockHolder_ = std::move(holder); }
  // Faults asked for that have not happened yet.
  size_t pendingFaults() const { return faults_.size() + (crash_ ? 1 : 0); }

  std::unique_ptr<ReadableFile> openForReading(const std::string& path,
                                               SystemError& error) override;
  std::unique_ptr<WritableFile> createNewFile(const std::string& path, const NewFileMode& mode,
                                              SystemError& error) override;
  SystemError renameFile(const std::string& from, const std::string& to) override;
  SystemError renameWithoutReplacing(const std::string& from, const std::string& to) override;
  SystemError linkFile(const std::string& from, const std::string& to) override;
  SystemError deleteFile(const std::string& path) override;
  SystemError syncDirectory(const std::string& dir) override;
  bool fileExists(const std::string& path) override;
  std::vector<std::string> listDirectory(const std::string& dir) override;
  std::unique_ptr<DirectoryLock> directoryLock(const std::string& dir) override;
  std::string directoryLockHolder(const std::string& dir) override;
  std::chrono::system_clock::time_point now() override;
  std::chrono::steady_clock::time_point steadyNow() override { return steadyNow_; }
  void sleepFor(std::chrono::milliseconds duration) override { steadyNow_ += duration; }
  int64_t processId() override;
  bool processRunning(int64_t pid) override;

  // For the files this platform hands out: the fault due for `operation` on `name`, if any.
  SystemError faultFor(Operation operation, const std::string& name);
  // Whether the process has crashed: changes are then dropped.
  bool crashed() const { return crashed_; }

 private:
  struct Fault {
    Operation operation;
    std::string name;
    SystemError error;
    int remaining;  // operations to let pass before this one fails, counting it
  };
  struct Crash {
    Operation operation;
    std::string name;
    CrashPoint point;
  };

  // Raises SimulatedCrash when the process has crashed: a dead process does nothing more.
  void requireAlive(const std::string& what) const;
  SystemError renameWith(Operation operation, const std::string& from, const std::string& to,
                         SystemError (Platform::*rename)(const std::string&, const std::string&));

  std::vector<Fault> faults_;
  std::optional<Crash> crash_;
  bool crashed_ = false;
  std::optional<std::string> lockHolder_;
  std::chrono::steady_clock::time_point steadyNow_{};
  std::optional<int64_t> processId_;  // after a restart
  std::vector<int64_t> endedProcesses_;
};

}  // namespace punchvane::test
