// Path names as the system writes them: the separator between a directory and a name, and the
// joins and splits the program makes with it. One file for every platform: the standard library
// knows the system's separator ('/' on POSIX, '\' on Windows), and Windows takes '/' as well.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace punchvane {

// The separator the system writes between a directory and a name.
inline constexpr char kPathSeparator =
    static_cast<char>(std::filesystem::path::preferred_separator);

// Whether `c` separates a directory from a name: '/' everywhere, '\' too on Windows.
constexpr bool isPathSeparator(char c) { return c == '/' || c == kPathSeparator; }

// `name` in the directory `dir`: the directory text, the system's separator unless `dir` already
// ends in a separator, and the name ("/etc" and "x" give "/etc/x"; "C:\Export" gives
// "C:\Export\x"; an empty `dir` gives the separator and the name).
std::string joinPath(std::string_view dir, std::string_view name);

// `path` with every separator written as the system writes it: on Windows "C:/Lohn/Import" reads
// "C:\Lohn\Import", so that the names joined to it and every text that shows it say one thing;
// elsewhere `path` as it is.
std::string withSystemSeparators(std::string_view path);

// The directory part of `path` up to and with its last separator ("dir/" of "dir/name"); empty
// for a bare name.
std::string_view directoryPart(std::string_view path);

}  // namespace punchvane
