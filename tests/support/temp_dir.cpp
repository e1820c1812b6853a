/*
 * Gives tests short-lived changes to their surroundings: directories, file flags, process limits
 * and environment variables. The scoped classes save the earlier state or note their success in
 * the constructor, and the destructor puts things back from that. Limits, signal handling and
 * environment belong to the whole process, so nested objects must go in reverse order.
 */
#include "support/temp_dir.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace punchvane::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "punchvane-test-XXXXXX").string();
  // mkdtemp replaces the six X in the buffer itself, so `pattern` holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

namespace {

// Sets or clears the immutable flag of a file; false when the file system or the user cannot.
bool setImmutable(const std::string& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // The present flags are read first, so that only the immutable bit changes and the others
  // survive.
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

}  // namespace

ImmutableFile::ImmutableFile(std::string path) : path_(std::move(path)) {
  held_ = setImmutable(path_, true);
}

ImmutableFile::~ImmutableFile() {
  // A flag that could not be set is not cleared either.
  if (held_) setImmutable(path_, false);
}

void makeSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path as long as the array is refused too, as the closing zero needs a place.
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
  std::strcpy(address.sun_path, path.c_str());
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::close(fd);
  if (bound != 0) throw std::runtime_error("cannot bind " + path);
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
  ::getrlimit(RLIMIT_FSIZE, &saved_);
  // The signal is ignored before the limit drops, so no write in between can end the process. Only
  // the soft limit is lowered; the hard one stays, which lets the destructor raise it again.
  oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
  rlimit lowered = saved_;
  lowered.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &lowered);
}

FileSizeLimit::~FileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &saved_);
  ::signal(SIGXFSZ, oldHandler_);
}

CommandResult runCommand(const std::string& commandLine) {
  const TempDir scratch;
  const std::string out = scratch.file("stdout");
  const std::string err = scratch.file("stderr");
  const int status = std::system((commandLine + " >" + out + " 2>" + err).c_str());
  CommandResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = readFileBytes(out);
  result.err = readFileBytes(err);
  return result;
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
  // saved_ stays empty for a variable that did not exist, so the destructor removes it instead of
  // leaving it empty.
  if (const char* old = std::getenv(name_.c_str())) saved_ = old;
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedEnvironment::~ScopedEnvironment() {
  if (saved_) {
    ::setenv(name_.c_str(), saved_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace punchvane::test
