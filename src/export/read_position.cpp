#include "export/read_position.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include "settings/program_dir.h"
#include "util/line_file.h"

namespace punchvane {

namespace {

constexpr std::string_view kHeader =
    "# Punchvane: how far export cycles have read checkinout. Safe to delete: the next export";
constexpr std::string_view kHint = "# cycle then reads the whole table. Do not edit.";
constexpr std::string_view kDatabaseKey = "database=";
constexpr std::string_view kHighestIdKey = "highest-id=";
constexpr std::string_view kFullScanAtKey = "full-scan-at=";
constexpr std::string_view kFullScanHighestIdKey = "full-scan-highest-id=";
constexpr std::string_view kWithoutEmployeeKey = "without-employee=";
constexpr std::string_view kExportFileKey = "export-file=";
constexpr std::string_view kPendingIdKey = "pending=";
constexpr std::string_view kEndKey = "end";
constexpr std::string_view kRequestText =
    "Punchvane: the next export cycle reads the whole of checkinout, then removes this file.";

std::optional<int64_t> numberOf(std::string_view text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

ReadPlan planRead(const std::optional<ReadPosition>& position, const std::string& databaseName,
                  int64_t highestIdNow, int64_t now, std::chrono::seconds fullScanInterval,
                  bool requested) {
  ReadPlan plan;
  if (!position) {
    plan.reason = "nothing remembered";
  } else if (position->databaseName != databaseName) {
    plan.reason = "another database";
  } else if (requested) {
    plan.reason = "asked for";
  } else if (fullScanInterval.count() <= 0) {
    plan.reason = "every cycle";
  } else if (now - position->fullScanAt >= fullScanInterval.count() || now < position->fullScanAt) {
    // A clock set back counts as an interval passed rather than as years to wait.
    plan.reason = "interval passed";
  } else if (highestIdNow < position->highestId) {
    // Emptied or restored: ids are handed out again below the position.
    plan.reason = "highest id went down";
  } else {
    return steadyPlan(*position);
  }
  return plan;
}

ReadPlan steadyPlan(const ReadPosition& position) {
  ReadPlan plan;
  plan.wholeTable = false;
  plan.above = std::max<int64_t>(0, position.highestId - kLateCommitMargin);
  for (const int64_t id : position.pendingIds) {
    if (id <= plan.above) plan.ids.push_back(id);
  }
  std::sort(plan.ids.begin(), plan.ids.end());
  plan.ids.erase(std::unique(plan.ids.begin(), plan.ids.end()), plan.ids.end());
  return plan;
}

std::string readPositionPath() { return pathInDir(programDir(), kReadPositionFileName); }
std::string fullScanRequestPath() { return pathInDir(programDir(), kFullScanRequestFileName); }

namespace {
std::string fullScanTakenPath() { return pathInDir(programDir(), kFullScanTakenFileName); }
}  // namespace

std::optional<ReadPosition> readReadPosition(Platform& platform) {
  const std::string path = readPositionPath();
  Lines lines;
  try {
    if (!fileExists(path, platform)) return std::nullopt;
    lines = readLineFile(path, platform);
  } catch (const std::exception&) {
    // Unreadable: the whole table is read, and a completed cycle writes the file anew.
    return std::nullopt;
  }
  ReadPosition position;
  size_t at = 0;
  while (at < lines.size() && lines[at].starts_with('#')) ++at;
  if (at >= lines.size() || !lines[at].starts_with(kDatabaseKey)) return std::nullopt;
  position.databaseName = lines[at].substr(kDatabaseKey.size());
  ++at;
  const std::pair<std::string_view, int64_t*> numbers[] = {
      {kHighestIdKey, &position.highestId},
      {kFullScanAtKey, &position.fullScanAt},
      {kFullScanHighestIdKey, &position.fullScanHighestId},
      {kWithoutEmployeeKey, &position.withoutEmployee}};
  for (const auto& [key, value] : numbers) {
    if (at >= lines.size() || !lines[at].starts_with(key)) return std::nullopt;
    const std::optional<int64_t> number = numberOf(std::string_view(lines[at]).substr(key.size()));
    if (!number) return std::nullopt;
    *value = *number;
    ++at;
  }
  if (at >= lines.size() || !lines[at].starts_with(kExportFileKey)) return std::nullopt;
  position.exportFileIdentity = lines[at++].substr(kExportFileKey.size());
  for (; at < lines.size() && lines[at].starts_with(kPendingIdKey); ++at) {
    const std::optional<int64_t> id =
        numberOf(std::string_view(lines[at]).substr(kPendingIdKey.size()));
    if (!id) return std::nullopt;
    position.pendingIds.push_back(*id);
  }
  // A file cut short (it is written atomically, but another hand may have copied it) ends before
  // its last line, and is not trusted.
  if (at + 1 != lines.size() || lines[at] != kEndKey) return std::nullopt;
  return position;
}

void writeReadPosition(const ReadPosition& position, Platform& platform) {
  if (position.pendingIds.size() > kMostRememberedIds) {
    removeReadPosition(platform);
    return;
  }
  Lines lines{std::string(kHeader),
              std::string(kHint),
              std::string(kDatabaseKey) + position.databaseName,
              std::string(kHighestIdKey) + std::to_string(position.highestId),
              std::string(kFullScanAtKey) + std::to_string(position.fullScanAt),
              std::string(kFullScanHighestIdKey) + std::to_string(position.fullScanHighestId),
              std::string(kWithoutEmployeeKey) + std::to_string(position.withoutEmployee),
              std::string(kExportFileKey) + position.exportFileIdentity};
  for (const int64_t id : position.pendingIds) {
    lines.push_back(std::string(kPendingIdKey) + std::to_string(id));
  }
  lines.emplace_back(kEndKey);
  writeLineFile(readPositionPath(), lines, platform);
}

void removeReadPosition(Platform& platform) { deleteFile(readPositionPath(), platform); }

void requestFullScan(Platform& platform) {
  writeLineFile(fullScanRequestPath(), {std::string(kRequestText)}, platform);
}

bool takeFullScanRequest(Platform& platform) {
  const std::string request = fullScanRequestPath();
  const std::string taken = fullScanTakenPath();
  if (fileExists(request, platform)) {
    if (const SystemError error = platform.renameFile(request, taken)) {
      throw std::runtime_error("Unable to rename file \"" + request + "\" to \"" + taken +
                               "\": " + platform.errorText(error));
    }
  }
  return fileExists(taken, platform);
}

void removeFullScanRequest(Platform& platform) { deleteFile(fullScanTakenPath(), platform); }

}  // namespace punchvane
