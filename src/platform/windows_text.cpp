// Windows only: the texts between UTF-8 and UTF-16, and the system's error messages
// (windows_text.h).
#include "platform/windows_text.h"

namespace punchvane {

// Converts in two passes: the first call, without a buffer, returns the length, the second fills a
// string of that size. The byte count is passed explicitly, so no terminator is counted: the two
// UTF-8 bytes of "ä" give n = 1.
std::wstring wideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string utf8FromWide(std::wstring_view text) {
  // The API treats a length of 0 as an error, so empty text is answered here.
  if (text.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), n,
                        nullptr, nullptr);
  return narrow;
}

std::wstring programTextToUtf16(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // With this flag the call returns 0 on any malformed sequence, which makes it a validity test. A
  // lone byte 0xFC fails it and becomes "ü" under code page 1252.
  if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0) > 0) {
    return wideFromUtf8(text);
  }
  const int n = ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), n);
  return wide;
}

std::string systemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system stores a pointer to its own memory through this argument,
  // hence the cast. IGNORE_INSERTS leaves placeholders such as %1 unexpanded, as no arguments are
  // given.
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text =
      n > 0 && buffer != nullptr ? utf8FromWide(std::wstring_view(buffer, n)) : std::string();
  // Freed only after the text has been copied out; the buffer comes from LocalAlloc.
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

std::string systemErrorText(int code) {
  std::string text = systemMessage(static_cast<DWORD>(code));
  if (!text.empty() && text.back() == '.') text.pop_back();
  // Tested after the full stop is gone, so a message of just "." also gets the fallback.
  if (text.empty()) text = "Unknown error " + std::to_string(code);
  return text;
}

std::string win32ErrorText(DWORD code) {
  std::string text = systemMessage(code);
  // The blank is added only after a message; without one the text starts at the parenthesis.
  if (!text.empty()) text += ' ';
  return text + "(Win32 error " + std::to_string(code) + ")";
}

Win32Error::Win32Error(const std::string& what, DWORD code, const std::string& advice)
    : std::runtime_error(what + ": " + win32ErrorText(code) + (advice.empty() ? "" : " - ") +
                         advice),
      code_(code) {}

}  // namespace punchvane
