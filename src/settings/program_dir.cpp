#include "settings/program_dir.h"

#include <filesystem>

#include "platform/platform.h"

namespace punchvane {

namespace {

// Windows separates with backslashes beside slashes.
constexpr bool kBackslashPaths = std::filesystem::path::preferred_separator == '\\';

std::string executableDir() {
  const std::string path = systemPlatform().executablePath();
  if (path.empty()) return "./";
  const size_t slash = path.find_last_of(kBackslashPaths ? "/\\" : "/");
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string& storedProgramDir() {
  static std::string dir = executableDir();
  return dir;
}

}  // namespace

const std::string& programDir() { return storedProgramDir(); }

void setProgramDir(std::string dir) {
  if (dir.empty()) dir = "./";
  if (dir.back() != '/') dir += '/';
  storedProgramDir() = std::move(dir);
}

std::string pathInDir(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

bool isRootedPath(std::string_view path) {
  if (path.empty()) return false;
  if (path.front() == '/') return true;
  if (!kBackslashPaths) return false;
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return path.front() == '\\' || drive;
}

}  // namespace punchvane
