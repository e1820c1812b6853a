// The service's messages on standard error, one line each. When standard error is connected to
// the journal (JOURNAL_STREAM names its device and inode), each line starts with its syslog
// priority ("<6>" info, "<4>" warning, "<3>" error) so that `journalctl -p` can select them;
// otherwise each line starts with the local time and the level's name. Line breaks inside a text
// become spaces, so a message is always one line. A log made with a sink hands each one-line text
// with its level to the sink instead (the Windows event log), unprefixed.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace punchvane {

class ServiceLog {
 public:
  enum class Level { Error = 3, Warning = 4, Info = 6 };

  // Takes each text, made one line, with its level.
  using Sink = std::function<void(Level level, std::string_view line)>;

  // Writes to file descriptor `fd` through `platform`, which must outlive the log; `journal`
  // chooses the priority prefixes.
  ServiceLog(int fd, bool journal, Platform& platform);
  // Hands every text to `sink`.
  explicit ServiceLog(Sink sink);
  // Standard error, with prefixes when it is the journal's stream.
  static ServiceLog standardError(Platform& platform);

  void info(std::string_view text) { write(Level::Info, text); }
  void warning(std::string_view text) { write(Level::Warning, text); }
  void error(std::string_view text) { write(Level::Error, text); }
  void write(Level level, std::string_view text);

 private:
  int fd_ = -1;
  bool journal_ = false;
  Platform* platform_ = nullptr;  // for `fd_`
  Sink sink_;
};

// Whether `fd` is the stream that JOURNAL_STREAM ("<device>:<inode>") names.
bool isJournalStream(int fd, Platform& platform);

}  // namespace punchvane
