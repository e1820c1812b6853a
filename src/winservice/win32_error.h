// Windows only. Win32 failures as exceptions whose text names what failed, the system's own
// message for the error code (FormatMessageW, in the system's language), the code itself and,
// where the caller knows one, what to do:
//   "cannot open the Service Control Manager: Access is denied. (Win32 error 5) - run it from a
//    command prompt started as administrator"
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>

namespace punchvane {

class Win32Error : public std::runtime_error {
 public:
  // `what` says what failed; the system's text for `code` follows it, then `advice`, if any.
  Win32Error(const std::string& what, DWORD code, const std::string& advice = {});
  DWORD code() const { return code_; }

 private:
  DWORD code_;
};

// The system's message for `code` without its line break, then "(Win32 error N)".
std::string win32ErrorText(DWORD code);

}  // namespace punchvane
