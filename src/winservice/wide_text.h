// Windows only. Texts cross between UTF-8 (the program's) and UTF-16 (the system's) here and
// nowhere else. Invalid input is replaced with U+FFFD rather than refused.
#pragma once

#include <string>
#include <string_view>

namespace punchvane {

std::wstring toUtf16(std::string_view text);
std::string toUtf8(std::wstring_view text);

// A text of the program's core, as the platform reads its bytes: UTF-8 when it is valid UTF-8,
// otherwise the ANSI code page's (Windows-1252), as Konfig.ini and the command line give paths.
std::wstring programTextToUtf16(std::string_view text);

}  // namespace punchvane
