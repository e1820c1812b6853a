// Temporary directories and whole-file helpers for tests.
#pragma once

#include <filesystem>
#include <string>

namespace punchvane::test {

// A fresh directory under the system's temporary directory, removed with everything in it when
// the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  // A path inside the directory.
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The whole content of a file as bytes; "<missing>" when it does not exist.
std::string readFileBytes(const std::string& path);
// Writes `bytes` as the whole file.
void writeFileBytes(const std::string& path, const std::string& bytes);

}  // namespace punchvane::test
