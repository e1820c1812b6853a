// The platform on Linux: POSIX calls, /proc for lock holders and program names.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/icu_collation.h"
#include "platform/platform.h"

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

class PosixPlatform : public Platform {
 public:
  std::string errorText(SystemError error) override { return std::strerror(error); }

  std::unique_ptr<ReadableFile> openForReading(const std::string& path,
                                               SystemError& error) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      error = errno;
      return nullptr;
    }
    error = kNoError;
    return std::make_unique<PosixReadableFile>(fd);
  }

  std::unique_ptr<WritableFile> createNewFile(const std::string& path, const NewFileMode& mode,
                                              SystemError& error) override {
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

  bool alreadyExists(SystemError error) override { return error == EEXIST; }

  SystemError renameFile(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? kNoError : errno;
  }

  // Where the file system refuses the no-replace flag, a hard link (which fails on an existing
  // target) and the removal of the old name do the same in two steps.
  SystemError renameWithoutReplacing(const std::string& from, const std::string& to) override {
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

  SystemError linkFile(const std::string& from, const std::string& to) override {
    return ::link(from.c_str(), to.c_str()) == 0 ? kNoError : errno;
  }

  SystemError deleteFile(const std::string& path) override {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errno;
    return kNoError;
  }

  SystemError syncDirectory(const std::string& dir) override {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    SystemError error = kNoError;
    // Some file systems cannot sync a directory at all; that is not a failure of this write.
    if (::fsync(fd) != 0 && errno != EINVAL) error = errno;
    ::close(fd);
    return error;
  }

  bool fileExists(const std::string& path) override {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
  }

  std::optional<std::string> fileIdentity(const std::string& path) override {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return std::nullopt;
    return std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec) + " " + std::to_string(info.st_dev) + " " +
           std::to_string(info.st_ino);
  }

  std::vector<std::string> listDirectory(const std::string& dir) override {
    std::vector<std::string> names;
    DIR* stream = ::opendir(dir.c_str());
    if (stream == nullptr) return names;
    while (const dirent* entry = ::readdir(stream)) names.emplace_back(entry->d_name);
    ::closedir(stream);
    return names;
  }

  std::unique_ptr<DirectoryLock> directoryLock(const std::string& dir) override {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixDirectoryLock>(fd);
  }

  std::string directoryLockHolder(const std::string& dir) override {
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
      return (program.empty() ? std::string("a process") : program) + ", pid " +
             std::to_string(pid) + ", on host " + hostName();
    }
    return {};
  }

  std::chrono::system_clock::time_point now() override { return std::chrono::system_clock::now(); }

  std::tm localTime(std::time_t seconds) override {
    std::tm local{};
    ::localtime_r(&seconds, &local);
    return local;
  }

  std::chrono::steady_clock::time_point steadyNow() override {
    return std::chrono::steady_clock::now();
  }

  void sleepFor(std::chrono::milliseconds duration) override {
    std::this_thread::sleep_for(duration);
  }

  std::unique_ptr<Collation> openCollation(const std::string& icuLocale) override {
    return openIcuCollation(icuLocale);
  }

  ZoneOpening openZoneCalendar(const std::string& zoneName) override {
    return openIcuZoneCalendar(zoneName);
  }

  std::optional<TimeFormats> localeTimeFormats() override {
    // A locale of its own, so the result follows the environment (LC_ALL, LC_TIME, LANG) and not
    // whatever the process's global locale was set to.
    const locale_t locale = ::newlocale(LC_TIME_MASK, "", locale_t{});
    if (locale == locale_t{}) return std::nullopt;
    TimeFormats formats{::nl_langinfo_l(D_FMT, locale), ::nl_langinfo_l(T_FMT, locale),
                        ::nl_langinfo_l(T_FMT_AMPM, locale)};
    ::freelocale(locale);
    return formats;
  }

  SystemError checkReadable(const std::string& path) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    ::close(fd);
    return kNoError;
  }

  DirectoryAccess directoryAccess(const std::string& path) override {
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

  std::optional<bool> othersMayRead(const std::string& path) override {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return (info.st_mode & (S_IRGRP | S_IROTH)) != 0;
  }

  SystemError readSecretLine(const std::string& path, std::string& line) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    line.clear();
    char buffer[256];
    SystemError error = kNoError;
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) error = errno;
      if (got <= 0) break;
      const char* end = std::find(buffer, buffer + got, '\n');
      line.append(buffer, static_cast<size_t>(end - buffer));
      if (end != buffer + got) break;
    }
    ::explicit_bzero(buffer, sizeof buffer);
    ::close(fd);
    return error;
  }

  AddressKind addressKind(const std::string& text) override {
    in_addr v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
      return (ntohl(v4.s_addr) >> 24) == 127 ? AddressKind::Loopback : AddressKind::Other;
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
      if (IN6_IS_ADDR_LOOPBACK(&v6)) return AddressKind::Loopback;
      return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127 ? AddressKind::Loopback
                                                                : AddressKind::Other;
    }
    return AddressKind::NotAnAddress;
  }

  std::string tcpConnectFailure(const std::string& host, const std::string& service) override {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses) != 0) return {};
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(addresses, &::freeaddrinfo);
    const int fd =
        ::socket(addresses->ai_family, addresses->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                 addresses->ai_protocol);
    if (fd < 0) return std::strerror(errno);
    int error = 0;
    if (::connect(fd, addresses->ai_addr, addresses->ai_addrlen) != 0) {
      error = errno;
      if (error == EINPROGRESS) {
        pollfd wait{fd, POLLOUT, 0};
        socklen_t length = sizeof error;
        if (::poll(&wait, 1, 5000) != 1) {
          error = ETIMEDOUT;
        } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
          error = errno;
        }
      }
    }
    ::close(fd);
    return error == 0 ? std::string() : std::strerror(error);
  }

  std::string resolverErrorText(int code) override { return ::gai_strerror(code); }

  std::string executablePath() override {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return std::string(buffer, static_cast<size_t>(n));
  }

  int64_t processId() override { return ::getpid(); }

  bool processRunning(int64_t pid) override {
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
  }

  std::string hostName() override {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
  }

  int standardErrorStream() override { return STDERR_FILENO; }

  std::optional<std::pair<uint64_t, uint64_t>> streamIdentity(int stream) override {
    struct stat info {};
    if (::fstat(stream, &info) != 0) return std::nullopt;
    return std::make_pair(static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino));
  }

  void writeToStream(int stream, std::string_view bytes) override {
    size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t n = ::write(stream, bytes.data() + written, bytes.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      written += static_cast<size_t>(n);
    }
  }

 private:
  // A new file that could not be given its owner or permissions: `error` says why.
  static std::unique_ptr<WritableFile> failed(SystemError& error) {
    error = errno;
    return nullptr;
  }
};

}  // namespace

Platform& systemPlatform() {
  static PosixPlatform platform;
  return platform;
}

}  // namespace punchvane
