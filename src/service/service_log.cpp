#include "service/service_log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "platform/platform.h"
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

std::string localTimeStamp(Platform& platform) {
  const std::tm local = platform.localTime(std::chrono::system_clock::to_time_t(platform.now()));
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace

bool isJournalStream(int fd, Platform& platform) {
  const char* named = std::getenv("JOURNAL_STREAM");
  if (named == nullptr) return false;
  unsigned long long device = 0;
  unsigned long long inode = 0;
  if (std::sscanf(named, "%llu:%llu", &device, &inode) != 2) return false;
  const auto identity = platform.streamIdentity(fd);
  if (!identity) return false;
  // The variable is inherited: a program started from a service with its standard error
  // redirected (say, --once run by hand from a unit's shell) still sees it, yet writes elsewhere.
  return identity->first == device && identity->second == inode;
}

ServiceLog::ServiceLog(int fd, bool journal, Platform& platform)
    : fd_(fd), journal_(journal), platform_(&platform) {}

ServiceLog::ServiceLog(Sink sink) : sink_(std::move(sink)) {}

ServiceLog ServiceLog::standardError(Platform& platform) {
  const int stream = platform.standardErrorStream();
  return ServiceLog(stream, isJournalStream(stream, platform), platform);
}

void ServiceLog::write(Level level, std::string_view text) {
  if (sink_) {
    sink_(level, oneLine(text));
    return;
  }
  std::string line;
  if (journal_) {
    line = "<" + std::to_string(static_cast<int>(level)) + ">";
  } else {
    line = localTimeStamp(*platform_) + " " + levelName(level) + ": ";
  }
  line += oneLine(text);
  line += '\n';
  // One write per line, so that lines of a stream shared with others are not torn apart. A write
  // that fails leaves nowhere to report it.
  platform_->writeToStream(fd_, line);
}

}  // namespace punchvane
