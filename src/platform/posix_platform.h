// Linux only, private to the platform: the system's platform on POSIX calls, declared here and
// defined by concern in posix_file_system.cpp (files and the lock) and posix_platform.cpp (the
// clock, the locale, the process).
#pragma once

#include "platform/platform.h"

namespace punchvane {

class PosixPlatform : public Platform {
 public:
  // Files and the export directory's lock (posix_file_system.cpp).
  std::string errorText(SystemError error) override;
  std::unique_ptr<ReadableFile> openForReading(const std::string& path,
                                               SystemError& error) override;
  std::unique_ptr<WritableFile> createNewFile(const std::string& path, const NewFileMode& mode,
                                              SystemError& error) override;
  bool alreadyExists(SystemError error) override;
  SystemError renameFile(const std::string& from, const std::string& to) override;
  SystemError renameWithoutReplacing(const std::string& from, const std::string& to) override;
  SystemError linkFile(const std::string& from, const std::string& to) override;
  SystemError deleteFile(const std::string& path) override;
  SystemError syncDirectory(const std::string& dir) override;
  bool fileExists(const std::string& path) override;
  std::optional<std::string> fileIdentity(const std::string& path) override;
  DirectoryAccess directoryAccess(const std::string& path) override;
  std::vector<std::string> listDirectory(const std::string& dir) override;
  std::unique_ptr<DirectoryLock> directoryLock(const std::string& dir) override;
  std::string directoryLockHolder(const std::string& dir) override;

  // The clock, the locale, the process (posix_platform.cpp).
  std::chrono::system_clock::time_point now() override;
  std::tm localTime(std::time_t seconds) override;
  std::chrono::steady_clock::time_point steadyNow() override;
  void sleepFor(std::chrono::milliseconds duration) override;
  std::unique_ptr<Collation> openCollation(const std::string& icuLocale) override;
  ZoneOpening openZoneCalendar(const std::string& zoneName) override;
  std::optional<TimeFormats> localeTimeFormats() override;
  std::string executablePath() override;
  int64_t processId() override;
  bool processRunning(int64_t pid) override;
  std::string hostName() override;
  int standardErrorStream() override;
  std::optional<std::pair<uint64_t, uint64_t>> streamIdentity(int stream) override;
  void writeToStream(int stream, std::string_view bytes) override;

 private:
  // A new file that could not be given its owner or permissions: `error` says why.
  static std::unique_ptr<WritableFile> failed(SystemError& error);
};

}  // namespace punchvane
