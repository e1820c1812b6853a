// Helpers shared by the fuzz targets: a scratch directory for the files a target writes, whole-file
// reads and writes, and a check that stops the run so that libFuzzer keeps the input.
#pragma once

#include <string>
#include <string_view>

namespace punchvane::fuzz {

// A directory of this process, made on first use and removed when the process exits normally.
// It lies in /dev/shm when that exists, so the syncs of the atomic rewrites cost next to nothing.
const std::string& scratchDir();

void writeBytes(const std::string& path, std::string_view bytes);
std::string readBytes(const std::string& path);

// Reports a broken property with the input's context and aborts; libFuzzer then saves the input.
[[noreturn]] void fail(const char* file, int line, const char* condition, std::string_view detail);

}  // namespace punchvane::fuzz

#define FUZZ_CHECK(condition, detail)                                                  \
  do {                                                                                 \
    if (!(condition)) ::punchvane::fuzz::fail(__FILE__, __LINE__, #condition, detail); \
  } while (false)
