/*
 * Wraps the system's platform so that a test can make single file operations fail or end the
 * process at a rename. Tests queue faults and at most one crash; each faultable operation asks
 * faultFor() first and reaches the real file system only when nothing is due. Written files come
 * back wrapped, so their writes and syncs consult the same queue. Once a crash has struck, the
 * shared crashed_ flag makes most calls throw and turns writes, syncs and deletes into no-ops,
 * until restart() clears it and takes a new process id.
 */
#include "support/fault_platform.h"

#include <string_view>
#include <utility>

namespace punchvane::test {

namespace {

// The file name of `path`; for a temporary file ".<name>.<pid>.<n>.tmp", <name>.
std::string nameOf(const std::string& path) {
  std::string_view name = path;
  if (const size_t slash = name.rfind('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  // Traced: "/x/.buchungen.txt.12.3.tmp" loses its directory, the leading dot and ".tmp", leaving
  // "buchungen.txt.12.3"; the loop then cuts ".3" and ".12". Cutting from the right keeps the dots
  // that belong to the name itself.
  if (name.size() > 5 && name.front() == '.' && name.ends_with(".tmp")) {
    name.remove_prefix(1);
    name.remove_suffix(4);
    for (int dots = 0; dots < 2; ++dots) {
      const size_t dot = name.rfind('.');
      if (dot == std::string_view::npos) return path;
      name = name.substr(0, dot);
    }
  }
  return std::string(name);
}

// Stands between a writer and the real file. It keeps a reference to the platform, which must
// therefore outlive every file it hands out.
class FaultWritableFile : public WritableFile {
 public:
  FaultWritableFile(std::unique_ptr<WritableFile> file, std::string name, FaultPlatform& platform)
      : file_(std::move(file)), name_(std::move(name)), platform_(platform) {}

  SystemError append(std::string_view bytes) override {
    // After a crash the bytes are dropped but success is reported, so code that is still unwinding
    // adds nothing to the file and meets no new error.
    if (platform_.crashed()) return kNoError;
    if (const SystemError error = platform_.faultFor(FaultPlatform::Operation::Write, name_)) {
      return error;
    }
    return file_->append(bytes);
  }
  SystemError sync() override {
    if (platform_.crashed()) return kNoError;
    if (const SystemError error = platform_.faultFor(FaultPlatform::Operation::Sync, name_)) {
      return error;
    }
    return file_->sync();
  }
  // Closing is passed on even after a crash, and no fault can be put on it.
  SystemError close() override { return file_->close(); }

 private:
  std::unique_ptr<WritableFile> file_;
  std::string name_;
  FaultPlatform& platform_;
};

// A lock another process holds.
class HeldDirectoryLock : public DirectoryLock {
 public:
  Attempt tryLock() override { return Attempt::Busy; }
};

}  // namespace

void FaultPlatform::failOn(Operation operation, std::string name, SystemError error, int nth) {
  faults_.push_back(Fault{operation, std::move(name), error, nth});
}

void FaultPlatform::crashAt(Operation operation, std::string name, CrashPoint point) {
  // Replaces a crash still pending, as only one is kept. Only renameWith() looks at it, so any
  // operation but the two renames would never trigger it.
  crash_ = Crash{operation, std::move(name), point};
}

void FaultPlatform::restart() {
  // The current id must be recorded before processId_ changes. The first restart gives 900000001,
  // the second 900000002; pending faults, a held lock and the steady clock carry over.
  endedProcesses_.push_back(processId());
  // Above every id the system hands out, and still of the digits a temporary file's name allows.
  processId_ = 900000000 + static_cast<int64_t>(endedProcesses_.size());
  crashed_ = false;
}

int64_t FaultPlatform::processId() { return processId_.value_or(target().processId()); }

bool FaultPlatform::processRunning(int64_t pid) {
  // Ended ids are checked first, because the test's real process is still alive and the system
  // would report its id as running.
  for (const int64_t ended : endedProcesses_) {
    if (pid == ended) return false;
  }
  return pid == processId() || target().processRunning(pid);
}

SystemError FaultPlatform::faultFor(Operation operation, const std::string& name) {
  for (auto fault = faults_.begin(); fault != faults_.end(); ++fault) {
    if (fault->operation != operation || fault->name != name) continue;
    // With nth 2, the first matching call lowers the count to 1 and passes; the second lowers it
    // to 0 and fails.
    if (--fault->remaining > 0) continue;
    // Copied out first, since erasing destroys the fault and invalidates the iterator.
    const SystemError error = fault->error;
    faults_.erase(fault);
    return error;
  }
  return kNoError;
}

void FaultPlatform::requireAlive(const std::string& what) const {
  if (crashed_) throw SimulatedCrash{what + " after the crash"};
}

std::unique_ptr<ReadableFile> FaultPlatform::openForReading(const std::string& path,
                                                            SystemError& error) {
  requireAlive("open " + path);
  return target().openForReading(path, error);
}

std::unique_ptr<WritableFile> FaultPlatform::createNewFile(const std::string& path,
                                                           const NewFileMode& mode,
                                                           SystemError& error) {
  requireAlive("create " + path);
  const std::string name = nameOf(path);
  // A fault leaves no file behind, as it is taken before the real one is created.
  if ((error = faultFor(Operation::Create, name))) return nullptr;
  std::unique_ptr<WritableFile> file = target().createNewFile(path, mode, error);
  if (!file) return nullptr;
  return std::make_unique<FaultWritableFile>(std::move(file), name, *this);
}

// Shared by both renames, which differ only in the operation matched and the member function
// called on the wrapped platform.
SystemError FaultPlatform::renameWith(Operation operation, const std::string& from,
                                      const std::string& to,
                                      SystemError (Platform::*rename)(const std::string&,
                                                                      const std::string&)) {
  requireAlive("rename " + from);
  const std::string name = nameOf(to);
  // A fault due here wins over a crash: nothing is renamed and the crash stays pending.
  if (const SystemError error = faultFor(operation, name)) return error;
  const bool crashHere = crash_ && crash_->operation == operation && crash_->name == name;
  if (crashHere && crash_->point == CrashPoint::BeforeRename) {
    // Disarmed before throwing, so that the same rename can go through after restart().
    crash_.reset();
    crashed_ = true;
    throw SimulatedCrash{"before renaming " + from + " to " + to};
  }
  const SystemError error = (target().*rename)(from, to);
  // A rename that really failed does not count as the crash point; its error is returned and the
  // crash waits for the next one.
  if (crashHere && error == kNoError) {
    crash_.reset();
    crashed_ = true;
    throw SimulatedCrash{"after renaming " + from + " to " + to};
  }
  return error;
}

SystemError FaultPlatform::renameFile(const std::string& from, const std::string& to) {
  return renameWith(Operation::Rename, from, to, &Platform::renameFile);
}

SystemError FaultPlatform::renameWithoutReplacing(const std::string& from, const std::string& to) {
  return renameWith(Operation::RenameAside, from, to, &Platform::renameWithoutReplacing);
}

SystemError FaultPlatform::linkFile(const std::string& from, const std::string& to) {
  requireAlive("link " + from);
  return target().linkFile(from, to);
}

SystemError FaultPlatform::deleteFile(const std::string& path) {
  // Called where a write gives up its temporary file, also as a crash unwinds: dropped then.
  if (crashed_) return kNoError;
  if (const SystemError error = faultFor(Operation::Delete, nameOf(path))) return error;
  return target().deleteFile(path);
}

SystemError FaultPlatform::syncDirectory(const std::string& dir) {
  requireAlive("sync " + dir);
  // Matched against the directory exactly as passed, without nameOf(), so the fault must spell the
  // path the same way.
  if (const SystemError error = faultFor(Operation::SyncDirectory, dir)) return error;
  return target().syncDirectory(dir);
}

bool FaultPlatform::fileExists(const std::string& path) {
  requireAlive("look for " + path);
  return target().fileExists(path);
}

std::vector<std::string> FaultPlatform::listDirectory(const std::string& dir) {
  requireAlive("list " + dir);
  return target().listDirectory(dir);
}

std::unique_ptr<DirectoryLock> FaultPlatform::directoryLock(const std::string& dir) {
  requireAlive("lock " + dir);
  // Hands out a lock that stays busy on every attempt, leaving the real lock untouched.
  if (lockHolder_) return std::make_unique<HeldDirectoryLock>();
  return target().directoryLock(dir);
}

std::string FaultPlatform::directoryLockHolder(const std::string& dir) {
  return lockHolder_ ? *lockHolder_ : target().directoryLockHolder(dir);
}

std::chrono::system_clock::time_point FaultPlatform::now() {
  requireAlive("read the clock");
  return target().now();
}

}  // namespace punchvane::test
