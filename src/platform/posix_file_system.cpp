// Linux: the platform's files and the export directory's lock on POSIX calls, /proc for lock
// holders' program names.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/posix_platform.h"

namespace punchvane {

namespace {

class PosixReadableFile : public ReadableFile {
 public:
  explicit PosixReadableFile(int fd) : fd_(fd) {}
  ~PosixReadableFile() override { ::close(fd_); }
  PosixReadableFile(const PosixReadableFile&) = delete;
  PosixReadableFile& operator=(const PosixReadableFile&) = delete;

  SystemError read(char* buffer, size_t size, size_t& got) override {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        got = 0;
        return errno;
      }
      got = static_cast<size_t>(n);
      return kNoError;
    }
  }

  std::optional<uint64_t> sizeHint() override {
    struct stat info {};
    if (::fstat(fd_, &info) == 0 && info.st_size > 0) return static_cast<uint64_t>(info.st_size);
    return std::nullopt;
  }

 private:
  int fd_;
};

class PosixWritableFile : public WritableFile {
 public:
  explicit PosixWritableFile(int fd) : fd_(fd) {}
  ~PosixWritableFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixWritableFile(const PosixWritableFile&) = delete;
  PosixWritableFile& operator=(const PosixWritableFile&) = delete;

  SystemError append(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return kNoError;
  }

  SystemError sync() override { return ::fsync(fd_) == 0 ? kNoError : errno; }

  SystemError close() override {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? kNoError : errno;
  }

  int fd() const { return fd_; }

 private:
  int fd_;
};

class PosixDirectoryLock : public DirectoryLock {
 public:
  explicit PosixDirectoryLock(int fd) : fd_(fd) {}
  // Closing the directory drops the flock.
  ~PosixDirectoryLock() override { ::close(fd_); }
  PosixDirectoryLock(const PosixDirectoryLock&) = delete;
  PosixDirectoryLock& operator=(const PosixDirectoryLock&) = delete;

  Attempt tryLock() override {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return Attempt::Taken;
    // A file system without flock: the server lock alone keeps exporters apart there.
    if (errno != EWOULDBLOCK && errno != EINTR) return Attempt::Unavailable;
    return Attempt::Busy;
  }

 private:
  int fd_;
};

std::string programOf(long pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  if (!comm || !std::getline(comm, name)) return {};
  return name;
}

}  // namespace

std::string PosixPlatform::errorText(SystemError error) { return std::strerror(error); }

std::unique_ptr<ReadableFile> PosixPlatform::openForReading(const std::string& path,
                                                            SystemError& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  error = kNoError;
  return std::make_unique<PosixReadableFile>(fd);
}

std::unique_ptr<WritableFile> PosixPlatform::createNewFile(const std::string& path,
                                                           const NewFileMode& mode,
                                                           SystemError& error) {
  // O_EXCL makes sure we never write into somebody else's file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  auto file = std::make_unique<PosixWritableFile>(fd);
  if (mode.permissions) {
    if (::fchmod(fd, *mode.permissions) != 0) return failed(error);
  } else if (!mode.permissionsOf.empty()) {
    // A replaced file keeps its permissions; a new one gets the usual 0666 less the umask.
    struct stat old {};
    if (::stat(mode.permissionsOf.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
      ::fchmod(fd, old.st_mode & 07777);
    }
  }
  struct stat dir {};
  if (mode.ownerOfDirectory && ::geteuid() == 0 &&
      ::stat(mode.directory.empty() ? "." : mode.directory.c_str(), &dir) == 0 &&
      ::fchown(fd, dir.st_uid, dir.st_gid) != 0) {
    return failed(error);
  }
  error = kNoError;
  return file;
}

bool PosixPlatform::alreadyExists(SystemError error) { return error == EEXIST; }

SystemError PosixPlatform::renameFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? kNoError : errno;
}

// Where the file system refuses the no-replace flag, a hard link (which fails on an existing
// target) and the removal of the old name do the same in two steps.
SystemError PosixPlatform::renameWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return kNoError;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  if (::unlink(from.c_str()) != 0) {
    const SystemError error = errno;
    // Both names now lead to the same file; taking the new one away again leaves things as
    // they were.
    ::unlink(to.c_str());
    return error;
  }
  return kNoError;
}

SystemError PosixPlatform::linkFile(const std::string& from, const std::string& to) {
  return ::link(from.c_str(), to.c_str()) == 0 ? kNoError : errno;
}

SystemError PosixPlatform::deleteFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errno;
  return kNoError;
}

SystemError PosixPlatform::syncDirectory(const std::string& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  SystemError error = kNoError;
  // Some file systems cannot sync a directory at all; that is not a failure of this write.
  if (::fsync(fd) != 0 && errno != EINVAL) error = errno;
  ::close(fd);
  return error;
}

bool PosixPlatform::fileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::optional<std::string> PosixPlatform::fileIdentity(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return std::nullopt;
  return std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec) + " " + std::to_string(info.st_dev) + " " +
         std::to_string(info.st_ino);
}

Platform::DirectoryAccess PosixPlatform::directoryAccess(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? DirectoryAccess::Missing
                                               : DirectoryAccess::Present;
  }
  if (!S_ISDIR(info.st_mode)) return DirectoryAccess::NotADirectory;
  // The effective user's rights, as the export's own creat() and rename() will meet them.
  return ::eaccess(path.c_str(), W_OK | X_OK) == 0 ? DirectoryAccess::Writable
                                                   : DirectoryAccess::NotWritable;
}

std::vector<std::string> PosixPlatform::listDirectory(const std::string& dir) {
  std::vector<std::string> names;
  DIR* stream = ::opendir(dir.c_str());
  if (stream == nullptr) return names;
  while (const dirent* entry = ::readdir(stream)) names.emplace_back(entry->d_name);
  ::closedir(stream);
  return names;
}

std::unique_ptr<DirectoryLock> PosixPlatform::directoryLock(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixDirectoryLock>(fd);
}

std::string PosixPlatform::directoryLockHolder(const std::string& dir) {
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
    std::string number, type, lockMode, access, where;
    long pid = 0;
    if (!(fields >> number >> type) || type == "->") continue;  // a waiter, not a holder
    if (type != "FLOCK" || !(fields >> lockMode >> access >> pid >> where)) continue;
    if (where != device || pid <= 0) continue;
    const std::string program = programOf(pid);
    return (program.empty() ? std::string("a process") : program) + ", pid " + std::to_string(pid) +
           ", on host " + hostName();
  }
  return {};
}

// A new file that could not be given its owner or permissions: `error` says why.
std::unique_ptr<WritableFile> PosixPlatform::failed(SystemError& error) {
  error = errno;
  return nullptr;
}

}  // namespace punchvane
