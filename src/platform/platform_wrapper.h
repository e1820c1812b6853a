// A platform that forwards every call to another (its target), for a test's platform that
// changes only a few calls: it derives from this and overrides those, as
// tests/support/fault_platform.h does. The target must outlive the wrapper.
#pragma once

#include "platform/platform.h"

namespace punchvane {

// Only calls made on the wrapper meet a derived class's overrides; what the target calls on itself
// stays with the target. PosixPlatform::directoryLockHolder(), for one, takes the host from its
// own hostName(), so overriding hostName() in a wrapper leaves the holder's text as it was.
class PlatformWrapper : public Platform {
 public:
  explicit PlatformWrapper(Platform& target) : target_(target) {}

  // Lets an override fall back on the target's behaviour. The target stays changeable even through
  // a const wrapper.
  Platform& target() const { return target_; }

  std::string errorText(SystemError error) override { return target_.errorText(error); }
  // Reads on the returned file go straight to the target's object; to change them, override this
  // and return another ReadableFile around it.
  std::unique_ptr<ReadableFile> openForReading(const std::string& path,
                                               SystemError& error) override {
    return target_.openForReading(path, error);
  }
  // Likewise append(), sync() and close() on the new file bypass the wrapper.
  std::unique_ptr<WritableFile> createNewFile(const std::string& path, const NewFileMode& mode,
                                              SystemError& error) override {
    return target_.createNewFile(path, mode, error);
  }
  // Error numbers are the target's own, so an override that makes one up must pick a number the
  // target knows: EEXIST for a PosixPlatform, ERROR_FILE_EXISTS for a WindowsPlatform.
  bool alreadyExists(SystemError error) override { return target_.alreadyExists(error); }
  SystemError renameFile(const std::string& from, const std::string& to) override {
    return target_.renameFile(from, to);
  }
  SystemError renameWithoutReplacing(const std::string& from, const std::string& to) override {
    return target_.renameWithoutReplacing(from, to);
  }
  SystemError linkFile(const std::string& from, const std::string& to) override {
    return target_.linkFile(from, to);
  }
  SystemError deleteFile(const std::string& path) override { return target_.deleteFile(path); }
  SystemError syncDirectory(const std::string& dir) override { return target_.syncDirectory(dir); }
  bool fileExists(const std::string& path) override { return target_.fileExists(path); }
  DirectoryAccess directoryAccess(const std::string& path) override {
    return target_.directoryAccess(path);
  }
  std::optional<std::string> fileIdentity(const std::string& path) override {
    return target_.fileIdentity(path);
  }
  std::vector<std::string> listDirectory(const std::string& dir) override {
    return target_.listDirectory(dir);
  }
  // tryLock() runs on the object the target returns, so simulating a busy lock takes an override
  // that returns another DirectoryLock.
  std::unique_ptr<DirectoryLock> directoryLock(const std::string& dir) override {
    return target_.directoryLock(dir);
  }
  std::string directoryLockHolder(const std::string& dir) override {
    return target_.directoryLockHolder(dir);
  }
  // The clocks and the pause are forwarded separately: overriding steadyNow() alone leaves
  // sleepFor() pausing as the target does.
  std::chrono::system_clock::time_point now() override { return target_.now(); }
  std::tm localTime(std::time_t seconds) override { return target_.localTime(seconds); }
  std::chrono::steady_clock::time_point steadyNow() override { return target_.steadyNow(); }
  void sleepFor(std::chrono::milliseconds duration) override { target_.sleepFor(duration); }
  std::unique_ptr<Collation> openCollation(const std::string& icuLocale) override {
    return target_.openCollation(icuLocale);
  }
  ZoneOpening openZoneCalendar(const std::string& zoneName) override {
    return target_.openZoneCalendar(zoneName);
  }
  std::optional<TimeFormats> localeTimeFormats() override { return target_.localeTimeFormats(); }
  std::string executablePath() override { return target_.executablePath(); }
  int64_t processId() override { return target_.processId(); }
  bool processRunning(int64_t pid) override { return target_.processRunning(pid); }
  std::string hostName() override { return target_.hostName(); }
  int standardErrorStream() override { return target_.standardErrorStream(); }
  std::optional<std::pair<uint64_t, uint64_t>> streamIdentity(int stream) override {
    return target_.streamIdentity(stream);
  }
  void writeToStream(int stream, std::string_view bytes) override {
    target_.writeToStream(stream, bytes);
  }

 private:
  // Not owned. As a reference it cannot be pointed at another platform later, which also rules out
  // assigning wrappers.
  Platform& target_;
};

}  // namespace punchvane
