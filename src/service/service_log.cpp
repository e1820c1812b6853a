#include "service/service_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "util/one_line.h"

namespace punchvane {

namespace {

const char* levelName(ServiceLog::Level level) {
  switch (level) {
    case ServiceLog::Level::Error:
      return "error";
    case ServiceLog::Level::Warning:
      return "warning";
    case ServiceLog::Level::Info:
      break;
  }
  return "info";
}

std::string localTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace

bool isJournalStream(int fd) {
  const char* named = std::getenv("JOURNAL_STREAM");
  if (named == nullptr) return false;
  unsigned long long device = 0;
  unsigned long long inode = 0;
  if (std::sscanf(named, "%llu:%llu", &device, &inode) != 2) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  // The variable is inherited: a program started from a service with its standard error
  // redirected (say, --once run by hand from a unit's shell) still sees it, yet writes elsewhere.
  return static_cast<unsigned long long>(info.st_dev) == device &&
         static_cast<unsigned long long>(info.st_ino) == inode;
}

ServiceLog::ServiceLog(int fd, bool journal) : fd_(fd), journal_(journal) {}

ServiceLog ServiceLog::standardError() {
  return ServiceLog(STDERR_FILENO, isJournalStream(STDERR_FILENO));
}

void ServiceLog::write(Level level, std::string_view text) {
  std::string line;
  if (journal_) {
    line = "<" + std::to_string(static_cast<int>(level)) + ">";
  } else {
    line = localTimeStamp() + " " + levelName(level) + ": ";
  }
  line += oneLine(text);
  line += '\n';
  // One write per line, so that lines of a stream shared with others are not torn apart.
  size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to report it
    written += static_cast<size_t>(n);
  }
}

}  // namespace punchvane
