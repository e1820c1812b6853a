// Windows only: the one place where texts cross between the program's UTF-8 and the Windows API's
// UTF-16, and where the system's wording of its error codes is fetched (FormatMessageW, in the
// system's language). The platform, the database connection's probes, the service host and the
// window all use it. Invalid input is replaced with U+FFFD rather than refused.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace punchvane {

std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);

// A text of the program's core, as the platform reads its bytes: UTF-8 when it is valid UTF-8,
// otherwise the ANSI code page's (Windows-1252), as Konfig.ini and the command line give paths.
std::wstring programTextToUtf16(std::string_view text);

// A path of the program's bytes: UTF-8, as the platform gives names back; bytes that are no UTF-8
// are read in the ANSI code page, as Konfig.ini (Windows-1252) and the command line give them.
inline std::wstring widePath(const std::string& path) {
  if (path.empty()) return L".";
  return programTextToUtf16(path);
}

// The system's message for `code` in UTF-8, without the line break that ends it; empty when the
// system has none.
std::string systemMessage(DWORD code);

// The system's wording of `code` (a Win32 or Winsock error), as the platform's errorText() gives
// it: the message without its closing full stop, or "Unknown error N" when the system has none.
std::string systemErrorText(int code);

// The system's message for `code`, then "(Win32 error N)".
std::string win32ErrorText(DWORD code);

// A Win32 failure as an exception whose text names what failed, the system's own message for the
// error code, the code itself and, where the caller knows one, what to do:
//   "cannot open the Service Control Manager: Access is denied. (Win32 error 5) - run it from a
//    command prompt started as administrator"
class Win32Error : public std::runtime_error {
 public:
  // `what` says what failed; the system's text for `code` follows it, then `advice`, if any.
  Win32Error(const std::string& what, DWORD code, const std::string& advice = {});
  DWORD code() const { return code_; }

 private:
  DWORD code_;
};

}  // namespace punchvane
