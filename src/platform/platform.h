// The program's one door to the operating system: files, the export directory's lock, the clock,
// the line order's collation, the locale's date and time formats, time zones, process and host
// names. The layers above never call the system themselves; they reach it
// through a Platform, the system's own (systemPlatform(), the default everywhere) or one a test
// hands in. Each platform's implementation lives in files of its own (posix_platform.cpp); the
// build picks them.
//
// Failures come back as a SystemError, the system's number for them (errno on POSIX); errorText()
// gives the system's wording, which the callers put into their own texts. Nothing here raises
// unless a caller's callback does.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/collation.h"
#include "platform/zone_calendar.h"

namespace punchvane {

// The system's number for a failure; kNoError when there was none.
using SystemError = int;
inline constexpr SystemError kNoError = 0;

// A file opened for reading from its start.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  // Reads up to `size` bytes into `buffer`; `got` is 0 at the end of the file.
  virtual SystemError read(char* buffer, size_t size, size_t& got) = 0;
  // The file's size when the system knows it, as a hint for the reader's buffer.
  virtual std::optional<uint64_t> sizeHint() = 0;
};

// A new file being written. Closed when it goes, unless close() came first.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  // Writes all of `bytes`.
  virtual SystemError append(std::string_view bytes) = 0;
  // Brings what was written to the disk.
  virtual SystemError sync() = 0;
  // Closes the file; on some file systems a failed write shows up only here.
  virtual SystemError close() = 0;
};

// How a new file is made.
struct NewFileMode {
  // Its permissions (e.g. 0644); without them it takes those of `permissionsOf` when that is an
  // existing file, and 0666 less the umask otherwise.
  std::optional<unsigned> permissions;
  std::string permissionsOf;
  // When the process runs as root: the file goes to the owner and group of `directory`.
  bool ownerOfDirectory = false;
  std::string directory;
};

// A lock held on a directory; released when it goes.
class DirectoryLock {
 public:
  enum class Attempt {
    Taken,        // this process holds the lock now
    Busy,         // another holds it; try again later
    Unavailable,  // the file system cannot lock: go on without the lock
  };
  virtual ~DirectoryLock() = default;
  // Tries once, without waiting.
  virtual Attempt tryLock() = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // The system's wording of `error`, as strerror gives it.
  virtual std::string errorText(SystemError error) = 0;

  // Files. Paths are the program's byte strings.
  virtual std::unique_ptr<ReadableFile> openForReading(const std::string& path,
                                                       SystemError& error) = 0;
  // Creates `path`, which must not exist yet (alreadyExists() tells that failure).
  virtual std::unique_ptr<WritableFile> createNewFile(const std::string& path,
                                                      const NewFileMode& mode,
                                                      SystemError& error) = 0;
  // Whether `error` says that a file of that name exists already.
  virtual bool alreadyExists(SystemError error) = 0;
  // Renames `from` to `to`, replacing a file there.
  virtual SystemError renameFile(const std::string& from, const std::string& to) = 0;
  // Renames `from` to `to` unless `to` exists; never replaces anything.
  virtual SystemError renameWithoutReplacing(const std::string& from, const std::string& to) = 0;
  // Gives the file `from` the second name `to`; fails when `to` exists.
  virtual SystemError linkFile(const std::string& from, const std::string& to) = 0;
  // Deletes a file; one that is not there counts as deleted.
  virtual SystemError deleteFile(const std::string& path) = 0;
  // Brings the directory's entries (a rename's result) to the disk. A file system that cannot
  // sync a directory at all is no failure.
  virtual SystemError syncDirectory(const std::string& dir) = 0;
  // Whether `path` names an existing file that is not a directory.
  virtual bool fileExists(const std::string& path) = 0;
  // What `path` is as a directory to write files into, found out without writing: Missing,
  // NotADirectory, or a directory that this process may write into (Writable), may not
  // (NotWritable), or of which the system cannot say so without trying (Present).
  enum class DirectoryAccess { Missing, NotADirectory, Writable, NotWritable, Present };
  virtual DirectoryAccess directoryAccess(const std::string& path) = 0;
  // The size, time of the last write and identity of a file, which change when anyone writes,
  // replaces or renames another file over it: "<size> <time> <volume> <file>" in numbers.
  // std::nullopt when the file is not there or the system does not tell; a caller then takes it
  // for changed.
  virtual std::optional<std::string> fileIdentity(const std::string& /*path*/) {
    return std::nullopt;
  }
  // The names in `dir` ("." and ".." included where the system lists them); empty when it cannot
  // be read.
  virtual std::vector<std::string> listDirectory(const std::string& dir) = 0;

  // The lock on `dir` that keeps exporters apart, not yet taken; nullptr when the directory
  // cannot be opened.
  virtual std::unique_ptr<DirectoryLock> directoryLock(const std::string& dir) = 0;
  // Who holds the lock on `dir`, as far as this host lets us see it: "punchvaned, pid 1234, on
  // host h"; empty when unknown.
  virtual std::string directoryLockHolder(const std::string& dir) = 0;

  // The clock: now, and a moment as the local calendar and wall clock show it.
  virtual std::chrono::system_clock::time_point now() = 0;
  virtual std::tm localTime(std::time_t seconds) = 0;
  // Waiting: a clock that only moves forward, and a pause of this thread.
  virtual std::chrono::steady_clock::time_point steadyNow() = 0;
  virtual void sleepFor(std::chrono::milliseconds duration) = 0;

  // The collation of an ICU locale name ("de_DE", "" for the root collation). Raises
  // std::runtime_error "Unable to open the collation for \"<locale>\": <ICU's error name>".
  virtual std::unique_ptr<Collation> openCollation(const std::string& icuLocale) = 0;
  // The calendar of a zone of the tz database ("Europe/Berlin"); the empty name stands for the
  // zone the system names at this call. Raises std::runtime_error "ICU calendar: <ICU's error
  // name>" when a calendar cannot be made for a known zone.
  virtual ZoneOpening openZoneCalendar(const std::string& zoneName) = 0;
  // The date and time formats of the environment's locale (LC_ALL, LC_TIME, LANG), in strftime's
  // notation; std::nullopt when that locale cannot be made.
  struct TimeFormats {
    std::string date;            // the short date (D_FMT)
    std::string time;            // the time (T_FMT)
    std::string twelveHourTime;  // the time on the 12-hour clock (T_FMT_AMPM)
  };
  virtual std::optional<TimeFormats> localeTimeFormats() = 0;

  // The database connection's checks.
  // Whether `path` can be opened for reading.
  virtual SystemError checkReadable(const std::string& path) = 0;
  // Whether users other than the owner (its group, or everyone) may read `path`; std::nullopt
  // when the system cannot say.
  virtual std::optional<bool> othersMayRead(const std::string& path) = 0;
  // The first line of `path` without its LF, read in small blocks that are cleared after use
  // (for a password).
  virtual SystemError readSecretLine(const std::string& path, std::string& line) = 0;
  // What `text` names as an IP address: none (a host name), a loopback address (127.0.0.0/8 in
  // dotted decimal, ::1, ::ffff:127.x.y.z), or another.
  enum class AddressKind { NotAnAddress, Loopback, Other };
  virtual AddressKind addressKind(const std::string& text) = 0;
  // Why a TCP connect to `host` and `service` (a port number) fails, asked of the system
  // directly, waiting up to 5 s: the system's text, or empty when the connect succeeds or the host
  // does not resolve.
  virtual std::string tcpConnectFailure(const std::string& host, const std::string& service) = 0;
  // The resolver's wording of its failure `code` (gai_strerror), for a host name not resolved.
  virtual std::string resolverErrorText(int code) = 0;

  // Processes and the host.
  // The path of the running program's executable; empty when the system does not say.
  virtual std::string executablePath() = 0;
  virtual int64_t processId() = 0;
  // Whether a process of that id may still run (true where the system will not say).
  virtual bool processRunning(int64_t pid) = 0;
  virtual std::string hostName() = 0;

  // The process's standard error stream, and streams by their number (a file descriptor).
  virtual int standardErrorStream() = 0;
  // The device and the file (inode) a stream leads to; std::nullopt when the system cannot say.
  virtual std::optional<std::pair<uint64_t, uint64_t>> streamIdentity(int stream) = 0;
  // Writes `bytes` to `stream` in as few writes as the system allows (one, for a line of a log);
  // stops at the first write that fails or writes nothing.
  virtual void writeToStream(int stream, std::string_view bytes) = 0;
};

// The system's platform, for the whole process.
Platform& systemPlatform();

}  // namespace punchvane
