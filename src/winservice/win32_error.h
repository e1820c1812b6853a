// Windows only. Win32 failures as exceptions whose text names what failed, the system's own
// message for the error code (FormatMessageW, in the system's language) and the code itself:
//   "cannot open the Service Control Manager: Access is denied. (Win32 error 5)"
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>

namespace punchvane {

class Win32Error : public std::runtime_error {
 public:
  // `what` says what failed; the system's text for `code` follows it.
  Win32Error(const std::string& what, DWORD code);
  DWORD code() const { return code_; }

 private:
  DWORD code_;
};

// The system's message for `code` without its line break, then "(Win32 error N)".
std::string win32ErrorText(DWORD code);

}  // namespace punchvane
