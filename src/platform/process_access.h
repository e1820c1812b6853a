// The platform's process and host (platform.h): the executable, process ids, the host's name,
// and the standard error stream that the service logs to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace punchvane {

class ProcessAccess {
 public:
  virtual ~ProcessAccess() = default;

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

}  // namespace punchvane
