// The file stage tests' fixture: an export directory in a temporary directory, stages run with
// German settings and a fixed clock, the directory's files read back whole.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "export/export_files.h"
#include "settings/program_dir.h"
#include "support/temp_dir.h"

namespace punchvane {

using test::errorText;
using test::FileSizeLimit;
using test::FixedClock;
using test::readFileBytes;
using test::writeFileBytes;

namespace fs = std::filesystem;

// Every file of a directory, name to bytes; a subdirectory shows as "<directory>".
using Files = std::map<std::string, std::string>;

constexpr DateTime kTick{2012, 10, 26, 14, 5, 9, 0};

// The bytes of a line file holding `lines`.
inline std::string crlf(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

inline std::string timerLog(size_t count, const std::string& tick = "26.10.2012 14:05:09") {
  return crlf({"Datens\xC3\xA4tze: " + std::to_string(count), "Last tick : " + tick});
}

class FileStageTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return pathInDir(dir_, name); }
  void write(const std::string& name, const std::string& bytes) const {
    writeFileBytes(path(name), bytes);
  }

  Files files() const {
    Files result;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      result[entry.path().filename()] =
          entry.is_directory() ? "<directory>" : readFileBytes(entry.path());
    }
    return result;
  }

  // One file stage with this cycle's `newLines` (added in order, as the cycle adds them), German
  // settings and the clock at `now`; `leftLastTime` as runFileStage takes it.
  FileStageResult stage(const std::vector<std::string>& newLines, DateTime now = kTick,
                        const std::string& leftLastTime = {}) const {
    ExportLineList lines(LineOrder::forLocale("de_DE", systemPlatform()));
    for (const std::string& line : newLines) lines.add(line);
    return runFileStage(std::move(lines), dir_, FixedClock(now), RegionalSettings::german(),
                        nullptr, systemPlatform(), leftLastTime);
  }

  void expectCompleted(const FileStageResult& result, size_t newLineCount) const {
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(result.newLineCount, newLineCount);
  }

  test::TempDir temp_;
  std::string dir_ = temp_.str();
};

}  // namespace punchvane
