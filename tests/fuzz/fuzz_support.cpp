/*
 * Support for the fuzz targets: a scratch directory for the process, whole-file reads and writes
 * that throw when they fail, and the report for a broken property. The report prints its detail
 * with unprintable bytes escaped and then aborts, so the fuzzer sees a crash for that input.
 */
#include "fuzz_support.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace punchvane::fuzz {

namespace {

class ScratchDir {
 public:
  ScratchDir() {
    struct stat info {};
    // Prefers the memory-backed /dev/shm when it is a writable directory, which keeps repeated
    // file writes off the disk.
    const bool shm =
        ::stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) && ::access("/dev/shm", W_OK) == 0;
    const std::filesystem::path base =
        shm ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    // mkdtemp replaces the X characters in place, so path_ can only be taken from the pattern
    // after the call.
    std::string pattern = (base / "punchvane-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("punchvane fuzz: mkdtemp");
      std::abort();
    }
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

const std::string& scratchDir() {
  // Created on the first call and shared by later ones; removed at normal process exit.
  static const ScratchDir dir;
  return dir.path();
}

void writeBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void fail(const char* file, int line, const char* condition, std::string_view detail) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, condition);
  std::fprintf(stderr, "  detail: ");
  for (const char c : detail) {
    const auto byte = static_cast<unsigned char>(c);
    // The backslash is escaped too, as \x5C, so it cannot be confused with the start of an escape.
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      std::fputc(byte, stderr);
    } else {
      std::fprintf(stderr, "\\x%02X", byte);
    }
  }
  std::fputc('\n', stderr);
  std::abort();
}

}  // namespace punchvane::fuzz
