// Where the program keeps its files, and how file names are formed.
#pragma once

#include <string>
#include <string_view>

#include "platform/process_access.h"

namespace punchvane {

// The directory of the running program, ending in a path separator: the one useExecutableDir()
// or setProgramDir() (the command line's --dir) chose last; the current directory before either.
const std::string& programDir();

// Sets programDir to the directory of the executable that `process` names (the current directory
// when it names none). Each program's entry calls it before it reads its command line.
void useExecutableDir(ProcessAccess& process);

// Sets programDir; a separator is appended when `dir` does not end in one.
void setProgramDir(std::string dir);

// A file name in a directory: the directory text, the system's separator unless it already ends
// in one, and the name (joinPath in platform/path_names.h).
std::string pathInDir(std::string_view dir, std::string_view name);

// Whether `path` begins at a root and so stands on its own rather than in a directory: a leading
// slash, and where the system writes paths with backslashes (Windows) also a leading backslash or
// a drive's "C:".
bool isRootedPath(std::string_view path);

}  // namespace punchvane
