// Windows only.
#include "winservice/win32_error.h"

#include "winservice/wide_text.h"

namespace punchvane {

// Builds an exception text from what failed, the system's message and optional advice, while
// code() keeps the number for callers that branch on it.
Win32Error::Win32Error(const std::string& what, DWORD code, const std::string& advice)
    : std::runtime_error(what + ": " + win32ErrorText(code) + (advice.empty() ? "" : " - ") +
                         advice),
      code_(code) {}

std::string win32ErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  // Inserts are ignored because no arguments are passed to fill them. The system allocates the
  // buffer, which is freed once copied; without a message only the number remains.
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message;
  if (length != 0 && buffer != nullptr) message.assign(buffer, length);
  if (buffer != nullptr) LocalFree(buffer);
  while (!message.empty() &&
         (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.pop_back();
  }
  std::string text = toUtf8(message);
  if (!text.empty()) text += ' ';
  return text + "(Win32 error " + std::to_string(code) + ")";
}

}  // namespace punchvane
