#include "export/mark_journal.h"

#include <charconv>
#include <stdexcept>
#include <string_view>

#include "settings/program_dir.h"
#include "util/line_file.h"

namespace punchvane {

namespace {

constexpr std::string_view kHeader =
    "# Punchvane: rows in buchungen.txt whose marks have not reached the database yet.";
constexpr std::string_view kHint =
    "# The next export cycle marks them before it exports anything. Do not edit.";
constexpr std::string_view kDatabaseKey = "database=";
constexpr std::string_view kDeliveryKey = "delivered-when-gone=";
constexpr std::string_view kMarkerTypeKey = "sensorid=";
constexpr std::string_view kText = "text";
constexpr std::string_view kNumber = "number";

template <typename Number>
bool parseNumber(std::string_view text, Number& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

[[noreturn]] void notAJournal(const std::string& path, size_t lineNumber, const std::string& line) {
  throw std::runtime_error("\"" + path + "\" line " + std::to_string(lineNumber) + " (\"" + line +
                           "\") is not what this program writes there; its rows are neither " +
                           "marked nor exported again until the file is mended or removed");
}

}  // namespace

bool MarkJournal::delivered(Platform& platform) const {
  return deliveryFile.empty() || !fileExists(deliveryFile, platform);
}

std::string markJournalPath() { return pathInDir(programDir(), kMarkJournalFileName); }

void writeMarkJournal(const MarkJournal& journal, Platform& platform) {
  // Streamed: a journal holds a line per row of the cycle, which would otherwise be held in
  // memory a second time at the cycle's peak, beside its lines.
  const auto produce = [&](LineSink& sink) {
    sink.put(kHeader);
    sink.put(kHint);
    sink.put(std::string(kDatabaseKey) + journal.databaseName);
    sink.put(std::string(kDeliveryKey) + journal.deliveryFile);
    sink.put(std::string(kMarkerTypeKey) +
             std::string(journal.marks.markerIsText ? kText : kNumber));
    std::string line;
    for (const RowMarks::Group& group : journal.marks.groups) {
      const std::string marker = std::to_string(group.marker) + " ";
      for (const int64_t id : group.ids) {
        line = marker;
        line += std::to_string(id);
        sink.put(line);
      }
    }
    return true;
  };
  writeLineStream(markJournalPath(), produce, nullptr, platform);
}

std::optional<MarkJournal> readMarkJournal(Platform& platform) {
  const std::string path = markJournalPath();
  if (!fileExists(path, platform)) return std::nullopt;
  const Lines lines = readLineFile(path, platform);
  MarkJournal journal;
  const std::string_view keys[] = {kDatabaseKey, kDeliveryKey, kMarkerTypeKey};
  size_t at = 0;
  while (at < lines.size() && lines[at].starts_with('#')) ++at;
  std::string values[3];
  const size_t markerTypeLine = at + 2;
  for (size_t k = 0; k < 3; ++k, ++at) {
    if (at >= lines.size()) notAJournal(path, at + 1, "");
    if (!lines[at].starts_with(keys[k])) notAJournal(path, at + 1, lines[at]);
    values[k] = lines[at].substr(keys[k].size());
  }
  journal.databaseName = values[0];
  journal.deliveryFile = values[1];
  if (values[2] != kText && values[2] != kNumber) {
    notAJournal(path, markerTypeLine + 1, lines[markerTypeLine]);
  }
  journal.marks.markerIsText = values[2] == kText;
  for (; at < lines.size(); ++at) {
    const std::string_view line = lines[at];
    const size_t blank = line.find(' ');
    int marker = 0;
    int64_t id = 0;
    if (blank == std::string_view::npos || !parseNumber(line.substr(0, blank), marker) ||
        !parseNumber(line.substr(blank + 1), id)) {
      notAJournal(path, at + 1, lines[at]);
    }
    journal.marks.add(marker, id);
  }
  return journal;
}

void removeMarkJournal(Platform& platform) { deleteFile(markJournalPath(), platform); }

}  // namespace punchvane
