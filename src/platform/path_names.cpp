// Path names on every platform (path_names.h).
#include "platform/path_names.h"

namespace punchvane {

std::string joinPath(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (path.empty() || !isPathSeparator(path.back())) path += kPathSeparator;
  path += name;
  return path;
}

std::string withSystemSeparators(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (isPathSeparator(c)) c = kPathSeparator;
  }
  return out;
}

std::string_view directoryPart(std::string_view path) {
  // `i` stays one past the character it tests, so the unsigned count can stop at 0: "dir/name"
  // stops at 4 and gives "dir/". The result views the caller's text and must not outlive it.
  for (size_t i = path.size(); i > 0; --i) {
    if (isPathSeparator(path[i - 1])) return path.substr(0, i);
  }
  return {};
}

}  // namespace punchvane
