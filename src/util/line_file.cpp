#include "util/line_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace punchvane {

namespace {

// Owns one open file descriptor; closes it on scope exit unless released.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

  // Closes now and reports whether the close succeeded: on some file systems a failed write shows
  // up only here.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// The failure texts carry the system's reason for `error` (an errno value) after the file name.
std::runtime_error fileError(const char* what, const std::string& path, int error) {
  return std::runtime_error(what + ("\"" + path + "\": ") + std::strerror(error));
}

std::runtime_error openError(const std::string& path, int error = errno) {
  return fileError("Unable to open file ", path, error);
}

std::runtime_error createError(const std::string& path, int error = errno) {
  return fileError("Unable to create file ", path, error);
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

template <typename LineList>
bool writeLines(int fd, const LineList& lines) {
  constexpr size_t kChunk = 1 << 16;
  std::string buffer;
  buffer.reserve(kChunk + 256);
  for (const auto& line : lines) {
    buffer += line;
    buffer += "\r\n";
    if (buffer.size() >= kChunk) {
      if (!writeAll(fd, buffer)) return false;
      buffer.clear();
    }
  }
  return writeAll(fd, buffer);
}

// The directory part of `path` ("dir/" for "dir/name", empty for a bare name) and the name.
void splitPath(const std::string& path, std::string& dirPart, std::string& name) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    dirPart.clear();
    name = path;
  } else {
    dirPart = path.substr(0, slash + 1);
    name = path.substr(slash + 1);
  }
}

// Creates a new temporary file beside the target. The leading dot keeps it out of ordinary
// listings; O_EXCL makes sure we never write into somebody else's file.
int createTemporary(const std::string& dirPart, const std::string& name, std::string& tempPath) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = dirPart + "." + name + "." + std::to_string(::getpid()) + "." +
               std::to_string(counter.fetch_add(1)) + ".tmp";
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The process id in a temporary file's name ".<name>.<pid>.<n>.tmp", or 0 when the name is not of
// that form.
pid_t writerOfTemporary(std::string_view name) {
  constexpr std::string_view kSuffix = ".tmp";
  if (name.size() < 1 + kSuffix.size() || name.front() != '.' || !name.ends_with(kSuffix)) return 0;
  name.remove_suffix(kSuffix.size());
  const size_t counterDot = name.rfind('.');
  if (counterDot == std::string_view::npos || counterDot == 0) return 0;
  const size_t pidDot = name.rfind('.', counterDot - 1);
  if (pidDot == std::string_view::npos || pidDot == 0) return 0;
  const std::string_view counter = name.substr(counterDot + 1);
  const std::string_view pid = name.substr(pidDot + 1, counterDot - pidDot - 1);
  const auto allDigits = [](std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!allDigits(counter) || !allDigits(pid) || pid.size() > 9) return 0;
  return static_cast<pid_t>(std::stol(std::string(pid)));
}

bool syncDirectory(const std::string& dirPart) {
  const std::string dir = dirPart.empty() ? std::string(".") : dirPart;
  FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return false;
  // Some file systems cannot sync a directory at all; that is not a failure of this write.
  if (::fsync(fd.get()) != 0 && errno != EINVAL) return false;
  return true;
}

}  // namespace

Lines readLineFile(const std::string& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) throw openError(path);

  std::string content;
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0 && info.st_size > 0) {
    content.reserve(static_cast<size_t>(info.st_size));
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw openError(path);
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }

  Lines lines;
  size_t start = 0;
  for (size_t i = 0; i < content.size(); ++i) {
    const char c = content[i];
    if (c != '\r' && c != '\n') continue;
    lines.emplace_back(content, start, i - start);
    if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < content.size()) lines.emplace_back(content, start, std::string::npos);
  return lines;
}

namespace {

// One atomic replacement of a file: a new temporary file beside the target, written, then synced
// and renamed over the target by commit(). Until then the target is untouched; a write that is
// not committed takes its temporary file away again when it goes.
class AtomicWrite {
 public:
  explicit AtomicWrite(const std::string& path, const AtomicFileOptions& options = {})
      : path_(path), fd_(-1), onlyIfAbsent_(options.onlyIfAbsent) {
    splitPath(path, dirPart_, name_);
    fd_ = FileDescriptor(createTemporary(dirPart_, name_, tempPath_));
    if (!fd_.valid()) throw createError(path_);
    if (options.permissions) {
      if (::fchmod(fd_.get(), *options.permissions) != 0) throw createError(path_);
    } else {
      // A replaced file keeps its permissions; a new one gets the usual 0666 less the umask.
      struct stat old {};
      if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        ::fchmod(fd_.get(), old.st_mode & 07777);
      }
    }
    struct stat dir {};
    if (options.ownerOfDirectory && ::geteuid() == 0 &&
        ::stat(dirPart_.empty() ? "." : dirPart_.c_str(), &dir) == 0 &&
        ::fchown(fd_.get(), dir.st_uid, dir.st_gid) != 0) {
      throw createError(path_);
    }
  }
  ~AtomicWrite() {
    if (committed_ || keepTemporary_) return;
    if (fd_.valid()) fd_.close();
    ::unlink(tempPath_.c_str());
  }
  AtomicWrite(const AtomicWrite&) = delete;
  AtomicWrite& operator=(const AtomicWrite&) = delete;

  int fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }

  // Puts the file in place; false when it must not replace one and `path` exists (the temporary
  // file then goes when this object does).
  bool commit(const ReplaceHooks* hooks = nullptr) {
    // The first failure's reason is the one reported.
    int error = 0;
    if (::fsync(fd_.get()) != 0) error = errno;
    if (!fd_.close() && error == 0) error = errno;
    if (error != 0) throw createError(path_, error);
    if (hooks != nullptr && hooks->beforeRename) keepTemporary_ = hooks->beforeRename(tempPath_);
    if (onlyIfAbsent_) {
      // A link fails on an existing name, where a rename would replace it.
      if (::link(tempPath_.c_str(), path_.c_str()) != 0) {
        if (errno == EEXIST) return false;
        throw createError(path_);
      }
      ::unlink(tempPath_.c_str());
    } else if (::rename(tempPath_.c_str(), path_.c_str()) != 0) {
      throw createError(path_);
    }
    committed_ = true;
    if (hooks != nullptr && hooks->afterRename) hooks->afterRename();
    // Without this the rename itself may be lost in a crash, leaving the old file after a write
    // that was reported as done.
    if (!syncDirectory(dirPart_)) throw createError(path_);
    return true;
  }

 private:
  std::string path_;
  std::string dirPart_;
  std::string name_;
  std::string tempPath_;
  FileDescriptor fd_;
  bool onlyIfAbsent_ = false;
  bool committed_ = false;
  bool keepTemporary_ = false;  // asked for by ReplaceHooks::beforeRename
};

template <typename LineList>
void writeLineFileOf(const std::string& path, const LineList& lines,
                     const ReplaceHooks* hooks = nullptr) {
  AtomicWrite write(path);
  if (!writeLines(write.fd(), lines)) throw createError(path);
  write.commit(hooks);
}

// The sink of writeLineStream: the file is created at the first line, and the lines go out in
// blocks.
class StreamSink : public LineSink {
 public:
  StreamSink(const std::string& path, const ReplaceHooks* hooks) : path_(path), hooks_(hooks) {}

  void put(std::string_view line) override {
    if (!write_) {
      write_.emplace(path_);
      buffer_.reserve(kChunk + 256);
    }
    buffer_ += line;
    buffer_ += "\r\n";
    if (buffer_.size() >= kChunk) flush();
  }

  // Writes what is left and replaces the file; false when no line came, and nothing was created.
  bool finish() {
    if (!write_) return false;
    flush();
    write_->commit(hooks_);
    return true;
  }

 private:
  static constexpr size_t kChunk = 1 << 16;

  void flush() {
    if (!writeAll(write_->fd(), buffer_)) throw createError(path_);
    buffer_.clear();
  }

  std::string path_;
  const ReplaceHooks* hooks_;
  std::optional<AtomicWrite> write_;
  std::string buffer_;
};

}  // namespace

void writeLineFile(const std::string& path, const Lines& lines) { writeLineFileOf(path, lines); }

bool writeFileAtomically(const std::string& path, std::string_view bytes,
                         const AtomicFileOptions& options) {
  AtomicWrite write(path, options);
  if (!writeAll(write.fd(), bytes)) throw createError(path);
  return write.commit();
}

void writeLineViews(const std::string& path, const std::vector<std::string_view>& lines,
                    const ReplaceHooks* hooks) {
  writeLineFileOf(path, lines, hooks);
}

bool writeLineStream(const std::string& path, const std::function<bool(LineSink&)>& produce,
                     const ReplaceHooks* hooks) {
  StreamSink sink(path, hooks);
  if (!produce(sink)) return false;
  return sink.finish();
}

bool fileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

void deleteFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    throw fileError("Unable to delete file ", path, errno);
  }
}

void removeStaleTemporaries(const std::string& dir) {
  DIR* stream = ::opendir(dir.c_str());
  if (stream == nullptr) return;
  while (const dirent* entry = ::readdir(stream)) {
    const pid_t writer = writerOfTemporary(entry->d_name);
    // A writer that still runs may be about to rename its file; only the dead leave litter.
    if (writer <= 0 || writer == ::getpid()) continue;
    if (::kill(writer, 0) == 0 || errno != ESRCH) continue;
    ::unlinkat(::dirfd(stream), entry->d_name, 0);
  }
  ::closedir(stream);
}

}  // namespace punchvane
