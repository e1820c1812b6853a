#include "settings/program_dir.h"

#include "platform/platform.h"

namespace punchvane {

namespace {

std::string executableDir() {
  const std::string path = systemPlatform().executablePath();
  if (path.empty()) return "./";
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
