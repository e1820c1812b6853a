// The platform's files (platform.h): reading, writing new files, renames, deletes, directories,
// and the export directory's lock. Paths are the program's byte strings.
//
// Failures come back as a SystemError, the system's number for them (errno on POSIX, the Win32
// error code on Windows); errorText() gives the system's wording, which the callers put into their
// own texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

class FileSystem {
 public:
  virtual ~FileSystem() = default;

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
};

}  // namespace punchvane
