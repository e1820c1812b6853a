// Linux: the system's platform (posix_platform.h) with its clock, its locale (ICU for the line
// order and the zones) and its process.
#include "platform/posix_platform.h"

#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <thread>

#include "platform/icu_collation.h"

namespace punchvane {

std::chrono::system_clock::time_point PosixPlatform::now() {
  return std::chrono::system_clock::now();
}

std::tm PosixPlatform::localTime(std::time_t seconds) {
  // Zeroed first, so the fields hold defined values even if the conversion fails.
  std::tm local{};
  ::localtime_r(&seconds, &local);
  return local;
}

std::chrono::steady_clock::time_point PosixPlatform::steadyNow() {
  return std::chrono::steady_clock::now();
}

void PosixPlatform::sleepFor(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

std::unique_ptr<Collation> PosixPlatform::openCollation(const std::string& icuLocale) {
  return openIcuCollation(icuLocale);
}

ZoneOpening PosixPlatform::openZoneCalendar(const std::string& zoneName) {
  return openIcuZoneCalendar(zoneName);
}

std::optional<Platform::TimeFormats> PosixPlatform::localeTimeFormats() {
  // A locale of its own, so the result follows the environment (LC_ALL, LC_TIME, LANG) and not
  // whatever the process's global locale was set to.
  const locale_t locale = ::newlocale(LC_TIME_MASK, "", locale_t{});
  // The environment may name a locale that is not installed; the caller then gets no formats
  // rather than those of another locale.
  if (locale == locale_t{}) return std::nullopt;
  TimeFormats formats{::nl_langinfo_l(D_FMT, locale), ::nl_langinfo_l(T_FMT, locale),
                      ::nl_langinfo_l(T_FMT_AMPM, locale)};
  ::freelocale(locale);
  return formats;
}

std::string PosixPlatform::executablePath() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  // readlink() writes no terminating zero, so the string is built from the returned length.
  if (n <= 0) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

int64_t PosixPlatform::processId() { return ::getpid(); }

bool PosixPlatform::processRunning(int64_t pid) {
  // Signal 0 delivers nothing and only checks the process id. A refusal such as EPERM means the
  // process exists, so ESRCH alone counts as not running.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

std::string PosixPlatform::hostName() {
  // Zeroed and filled to 255 bytes at most, so the last byte stays a terminator even if a long
  // name is cut.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

int PosixPlatform::standardErrorStream() { return STDERR_FILENO; }

std::optional<std::pair<uint64_t, uint64_t>> PosixPlatform::streamIdentity(int stream) {
  struct stat info {};
  if (::fstat(stream, &info) != 0) return std::nullopt;
  return std::make_pair(static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino));
}

void PosixPlatform::writeToStream(int stream, std::string_view bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(stream, bytes.data() + written, bytes.size() - written);
    // An interrupted write has written nothing and is tried again; this test must come before the
    // next one, which gives up on failure.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    // If 60 of 100 bytes were taken, the next write starts at byte 60 and asks for the other 40.
    written += static_cast<size_t>(n);
  }
}

Platform& systemPlatform() {
  // Built on the first call, which the language guards against threads arriving together; every
  // caller shares this one object.
  static PosixPlatform platform;
  return platform;
}

}  // namespace punchvane
