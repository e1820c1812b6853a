#include "settings/program_dir.h"

#include <unistd.h>

#include <climits>

namespace punchvane {

namespace {

std::string executableDir() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "./";
  std::string path(buffer, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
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

}  // namespace punchvane
