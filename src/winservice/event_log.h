// Windows only. The service's messages in the Windows event log (Application), under an event
// source of its own, at the levels the journal has on Linux: information, warning, error. Every
// entry has event id 1 from the message table in event_messages.mc, whose one message is "%1", so
// Event Viewer shows the text alone, once the source is registered with the exe that carries the
// table as its EventMessageFile (registerSource(), at --install-service).
//
// Writing never fails for the caller: an entry that cannot be written is lost, as a line to a
// closed journal is. With echoToStandardError() each entry is also written to standard error (the
// console run), prefixed with the local time and the level's name, one line each.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace punchvane {

class EventLog {
 public:
  enum class Level { Error, Warning, Info };

  // Opens the source `source` (UTF-8) for writing. A source that is not registered still writes;
  // Event Viewer then shows the text with a note that the message file is missing.
  explicit EventLog(std::string source);
  ~EventLog();
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  // `text` is the program's: UTF-8, or Windows-1252 where it holds no valid UTF-8 (a path from
  // Konfig.ini), as programTextToUtf16() reads it.
  void info(std::string_view text) { write(Level::Info, text); }
  void warning(std::string_view text) { write(Level::Warning, text); }
  void error(std::string_view text) { write(Level::Error, text); }
  void write(Level level, std::string_view text);

  void echoToStandardError(bool echo) { echo_ = echo; }
  const std::string& source() const { return source_; }

  // Registers `source` below HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application with
  // `messageFile` (an exe or DLL with the message table) as its EventMessageFile. Needs
  // administrator rights; throws Win32Error.
  static void registerSource(const std::string& source, const std::wstring& messageFile);
  // Removes what registerSource() wrote; a source that is not registered is no error. Throws
  // Win32Error.
  static void removeSource(const std::string& source);

 private:
  std::string source_;
  HANDLE handle_;
  bool echo_ = false;
};

// The event id of every entry: the one message of event_messages.mc.
constexpr DWORD kEventTextId = 1;

}  // namespace punchvane
