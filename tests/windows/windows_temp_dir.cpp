// The tests' temporary directories and file helpers (tests/support/temp_dir.h) on Windows. What
// Windows cannot give stays out: no Unix sockets, no file size limit, no immutable files.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "support/temp_dir.h"

namespace punchvane::test {

TempDir::TempDir() {
  static int counter = 0;
  for (;;) {
    path_ = std::filesystem::temp_directory_path() /
            ("punchvane-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
             std::to_string(++counter));
    if (std::filesystem::create_directory(path_)) return;
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> listDir(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

ImmutableFile::ImmutableFile(std::string path) : path_(std::move(path)) {}

ImmutableFile::~ImmutableFile() = default;

void makeSocket(const std::string&) { throw std::runtime_error("no Unix sockets on Windows"); }

std::string errorText(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "(nothing raised)";
}

FileSizeLimit::FileSizeLimit(rlim_t) {
  throw std::runtime_error("no file size limit on Windows");
}

FileSizeLimit::~FileSizeLimit() = default;

CommandResult runCommand(const std::string& commandLine) {
  const TempDir scratch;
  const std::string out = scratch.file("stdout");
  const std::string err = scratch.file("stderr");
  CommandResult result;
  result.exitCode = std::system((commandLine + " >" + out + " 2>" + err).c_str());
  result.out = readFileBytes(out);
  result.err = readFileBytes(err);
  return result;
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) saved_ = old;
  // An empty value removes the variable on Windows.
  ::_putenv_s(name_.c_str(), value ? value->c_str() : "");
}

ScopedEnvironment::~ScopedEnvironment() {
  ::_putenv_s(name_.c_str(), saved_ ? saved_->c_str() : "");
}

}  // namespace punchvane::test
