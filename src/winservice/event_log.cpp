// Windows only.
#include "winservice/event_log.h"

#include <cstdio>
#include <ctime>

#include "platform/windows_text.h"

namespace punchvane {
namespace {

// Ends in a backslash because the source name is appended directly to form the source's own key.
constexpr wchar_t kApplicationLogKey[] =
    L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";

WORD eventType(EventLog::Level level) {
  switch (level) {
    case EventLog::Level::Error:
      return EVENTLOG_ERROR_TYPE;
    case EventLog::Level::Warning:
      return EVENTLOG_WARNING_TYPE;
    case EventLog::Level::Info:
      break;
  }
  return EVENTLOG_INFORMATION_TYPE;
}

const char* levelName(EventLog::Level level) {
  switch (level) {
    case EventLog::Level::Error:
      return "error";
    case EventLog::Level::Warning:
      return "warning";
    case EventLog::Level::Info:
      break;
  }
  return "info";
}

}  // namespace

// The handle is null when the registration fails; nothing is thrown, and write() and the
// destructor check for it.
EventLog::EventLog(std::string source)
    : source_(std::move(source)),
      handle_(RegisterEventSourceW(nullptr, wideFromUtf8(source_).c_str())) {}

EventLog::~EventLog() {
  if (handle_ != nullptr) DeregisterEventSource(handle_);
}

// The echo to standard error and the event log are independent: with echo_ set, the line appears
// there even when no log handle could be had.
void EventLog::write(Level level, std::string_view text) {
  if (echo_) {
    std::time_t now = std::time(nullptr);
    char stamp[32] = "";
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
    // The precision bounds the output because a string_view need not end in a null character.
    std::fprintf(stderr, "%s %s: %.*s\n", stamp, levelName(level), static_cast<int>(text.size()),
                 text.data());
    std::fflush(stderr);
  }
  if (handle_ == nullptr) return;
  std::wstring wide = programTextToUtf16(text);
  // Points into wide, which must therefore live until ReportEventW has returned.
  const wchar_t* strings[] = {wide.c_str()};
  ReportEventW(handle_, eventType(level), 0, kEventTextId, nullptr, 1, 0, strings, nullptr);
}

// Creating a key that exists opens it, so registering a source again overwrites its two values.
// Writing under HKEY_LOCAL_MACHINE normally needs administrator rights.
void EventLog::registerSource(const std::string& source, const std::wstring& messageFile) {
  std::wstring keyName = kApplicationLogKey + wideFromUtf8(source);
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, nullptr, 0,
                                   KEY_SET_VALUE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) {
    throw Win32Error("cannot register the event source " + source, static_cast<DWORD>(status));
  }
  DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
  // The size is in bytes and includes the terminating null: a path of 10 characters gives (10 + 1)
  // * 2 = 22.
  status = RegSetValueExW(key, L"EventMessageFile", 0, REG_EXPAND_SZ,
                          reinterpret_cast<const BYTE*>(messageFile.c_str()),
                          static_cast<DWORD>((messageFile.size() + 1) * sizeof(wchar_t)));
  // Skipped after a failure, so status keeps the first error; the key is closed before that error
  // is thrown.
  if (status == ERROR_SUCCESS) {
    status = RegSetValueExW(key, L"TypesSupported", 0, REG_DWORD,
                            reinterpret_cast<const BYTE*>(&types), sizeof types);
  }
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) {
    throw Win32Error("cannot register the event source " + source, static_cast<DWORD>(status));
  }
}

void EventLog::removeSource(const std::string& source) {
  std::wstring keyName = kApplicationLogKey + wideFromUtf8(source);
  LSTATUS status = RegDeleteKeyW(HKEY_LOCAL_MACHINE, keyName.c_str());
  // A source that is not registered counts as removed, so removing it twice is no error.
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
    throw Win32Error("cannot remove the event source " + source, static_cast<DWORD>(status));
  }
}

}  // namespace punchvane
