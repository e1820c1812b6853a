// Temporary directories, whole-file helpers and small fixtures shared by the tests.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "settings/program_dir.h"
#include "util/date_time.h"

namespace punchvane::test {

// A fresh directory under the system's temporary directory, removed with everything in it when
// the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  // A path inside the directory.
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Sets programDir for one scope; the previous one comes back when the object goes.
class ScopedProgramDir {
 public:
  explicit ScopedProgramDir(const std::string& dir) : previous_(programDir()) {
    setProgramDir(dir);
  }
  ~ScopedProgramDir() { setProgramDir(previous_); }
  ScopedProgramDir(const ScopedProgramDir&) = delete;
  ScopedProgramDir& operator=(const ScopedProgramDir&) = delete;

 private:
  std::string previous_;
};

// The whole content of a file as bytes; "<missing>" when it cannot be read.
std::string readFileBytes(const std::string& path);
// Writes `bytes` as the whole file.
void writeFileBytes(const std::string& path, const std::string& bytes);
// The names in a directory, sorted, so a test can see that nothing was left behind.
std::vector<std::string> listDir(const std::string& dir);
// Makes a Unix socket at `path`: it exists and is no directory, yet nobody can open it, not even
// root. Raises when it cannot be made.
void makeSocket(const std::string& path);
// What a command run by runCommand() left: its exit code (-1 when a signal ended it) and its
// whole standard output and standard error.
struct CommandResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};
// Runs `commandLine` with the shell and waits for it.
CommandResult runCommand(const std::string& commandLine);

// The text of the std::runtime_error that `action` raises, or "(nothing raised)".
std::string errorText(const std::function<void()>& action);

// Lowers the file size limit of this process for one scope, so that a write fails part-way even
// for root: write() then reports EFBIG instead of the process being killed by SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t oldHandler_;
};

// Makes a file immutable for one scope, where the file system can: then nobody, not even root, may
// rename, delete or change it until the object goes.
class ImmutableFile {
 public:
  explicit ImmutableFile(std::string path);
  ~ImmutableFile();
  ImmutableFile(const ImmutableFile&) = delete;
  ImmutableFile& operator=(const ImmutableFile&) = delete;

  // Whether the file is immutable; false where the file system or the user cannot make it so.
  bool held() const { return held_; }

 private:
  std::string path_;
  bool held_ = false;
};

// A clock that always shows the same moment.
class FixedClock : public Clock {
 public:
  explicit FixedClock(DateTime now) : now_(now) {}
  DateTime now() const override { return now_; }

 private:
  DateTime now_;
};

// Sets (or, given std::nullopt, removes) an environment variable of this process for one scope,
// e.g. SSL_CERT_FILE for the client library or CREDENTIALS_DIRECTORY for the settings.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, const std::optional<std::string>& value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace punchvane::test
