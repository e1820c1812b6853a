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

ImmutableFile::ImmutableFile(std::string path) : path_(std::move(path)) {}

ImmutableFile::~ImmutableFile() = default;

void makeSocket(const std::string&) { throw std::runtime_error("no Unix sockets on Windows"); }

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
