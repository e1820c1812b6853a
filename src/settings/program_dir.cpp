/*
 * Holds the one program directory of the process and forms paths from it. Both setters replace the
 * same stored text, so the last call wins, and paths formed earlier do not change.
 */
#include "settings/program_dir.h"

#include "platform/path_names.h"

namespace punchvane {

namespace {

// Windows separates with backslashes beside slashes.
constexpr bool kBackslashPaths = kPathSeparator == '\\';

std::string currentDir() { return std::string(".") + kPathSeparator; }

// Built on first use, so it is ready even for a call during static initialisation.
std::string& storedProgramDir() {
  static std::string dir = currentDir();
  return dir;
}

}  // namespace

const std::string& programDir() { return storedProgramDir(); }

void useExecutableDir(ProcessAccess& process) {
  const std::string path = process.executablePath();
  const std::string_view dir = directoryPart(path);
  storedProgramDir() = dir.empty() ? currentDir() : std::string(dir);
}

void setProgramDir(std::string dir) {
  if (dir.empty()) dir = currentDir();
  // An empty text was replaced above, so back() has a character to read.
  if (!isPathSeparator(dir.back())) dir += kPathSeparator;
  storedProgramDir() = std::move(dir);
}

std::string pathInDir(std::string_view dir, std::string_view name) { return joinPath(dir, name); }

bool isRootedPath(std::string_view path) {
  if (path.empty()) return false;
  if (isPathSeparator(path.front())) return true;
  if (!kBackslashPaths) return false;
  // The colon is enough: "C:lohn" counts as rooted too.
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return drive;
}

}  // namespace punchvane
