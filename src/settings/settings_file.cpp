#include "settings/settings_file.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "settings/program_dir.h"
#include "util/ascii_case.h"
#include "util/integer_text.h"
#include "util/line_file.h"

namespace punchvane {

namespace {

// Blanks and control characters: every byte up to the space. Bytes from 0x80 on are text.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Whether a stored name and a wanted name denote the same section or key. Only A-Z and a-z are
// folded: other letters (umlauts in whatever encoding) must match byte for byte. Empty names and
// names beginning with ";" never match, so comments and lines without "=" cannot be read.
bool namesMatch(const std::string& stored, const std::string& wanted) {
  if (stored.empty() || stored.front() == ';') return false;
  if (wanted.empty() || wanted.front() == ';') return false;
  return equalsIgnoringAsciiCase(stored, wanted);
}

// Whether the lines come from a file in UTF-16 (or another encoding with NUL bytes), which no
// reader of 8-bit text can take.
bool holdsWideText(const std::vector<std::string>& lines) {
  if (!lines.empty() &&
      (lines.front().starts_with("\xFF\xFE") || lines.front().starts_with("\xFE\xFF"))) {
    return true;
  }
  return std::any_of(lines.begin(), lines.end(),
                     [](const std::string& line) { return line.find('\0') != std::string::npos; });
}

// Whether every byte above 127 in the lines belongs to a well-formed UTF-8 sequence; `beyondAscii`
// tells whether there is any.
bool wellFormedUtf8(const std::vector<std::string>& lines, bool& beyondAscii) {
  beyondAscii = false;
  for (const std::string& line : lines) {
    for (size_t i = 0; i < line.size();) {
      const auto lead = static_cast<unsigned char>(line[i]);
      if (lead < 0x80) {
        ++i;
        continue;
      }
      size_t length = 0;
      if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
      } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
      } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
      } else {
        return false;
      }
      if (i + length > line.size()) return false;
      for (size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(line[i + k]) & 0xC0) != 0x80) return false;
      }
      beyondAscii = true;
      i += length;
    }
  }
  return true;
}

std::string withoutQuotes(const std::string& value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

SettingsFile::SettingsFile(std::string fileName, Platform& platform)
    : fileName_(std::move(fileName)), platform_(platform) {
  // A missing file (or a directory of that name) is empty content; one that exists but cannot be
  // read raises from readLineFile with the file's name.
  if (!fileExists(fileName_, platform_)) return;
  const Lines lines = readLineFile(fileName_, platform_);
  if (holdsWideText(lines)) {
    throw std::runtime_error(kWideFileText + ("\"" + fileName_ + "\"") + kWideFileAdvice);
  }
  byteOrderMark_ = !lines.empty() && lines.front().starts_with(kUtf8ByteOrderMark);
  bool beyondAscii = false;
  // A byte order mark before bytes that are no UTF-8 is an editor's mistake: the bytes count.
  utf8_ = wellFormedUtf8(lines, beyondAscii) && (byteOrderMark_ || beyondAscii);
  parse(lines);
}

void SettingsFile::parse(const std::vector<std::string>& lines) {
  Section* current = nullptr;
  for (const std::string& rawLine : lines) {
    const std::string_view line =
        trim(&rawLine == &lines.front() ? skipByteOrderMark(rawLine) : std::string_view(rawLine));
    if (line.empty()) continue;
    const bool comment = line.front() == ';';
    if (!comment && line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      sections_.push_back(Section{std::string(line.substr(1, line.size() - 2)), {}});
      current = &sections_.back();
      continue;
    }
    if (current == nullptr) {
      // Before the first section only the text from the first comment on is kept, and only to be
      // written back.
      if (comment || !leadingLines_.empty()) leadingLines_.emplace_back(line);
      continue;
    }
    Entry entry;
    if (comment) {
      entry.comment = true;
      entry.value = line;
    } else if (const size_t equals = line.find('='); equals == std::string_view::npos) {
      entry.value = line;
    } else {
      entry.key = trim(line.substr(0, equals));
      entry.value = trim(line.substr(equals + 1));
    }
    current->entries.push_back(std::move(entry));
  }
}

std::vector<std::string> SettingsFile::sectionNames() const {
  std::vector<std::string> names;
  for (const Section& section : sections_) names.push_back(section.name);
  return names;
}

const SettingsFile::Section* SettingsFile::findSection(const std::string& name) const {
  for (const Section& section : sections_) {
    if (namesMatch(section.name, name)) return &section;
  }
  return nullptr;
}

SettingsFile::Section* SettingsFile::findSection(const std::string& name) {
  return const_cast<Section*>(static_cast<const SettingsFile*>(this)->findSection(name));
}

std::string SettingsFile::readText(const std::string& section, const std::string& key,
                                   const std::string& defaultValue) const {
  return readValue(section, key).value_or(defaultValue);
}

std::optional<std::string> SettingsFile::readValue(const std::string& section,
                                                   const std::string& key) const {
  const Section* found = findSection(section);
  if (found == nullptr) return std::nullopt;
  for (const Entry& entry : found->entries) {
    if (!entry.comment && namesMatch(entry.key, key)) return withoutQuotes(entry.value);
  }
  return std::nullopt;
}

int32_t SettingsFile::readNumber(const std::string& section, const std::string& key,
                                 int32_t defaultValue) const {
  int32_t value = 0;
  return tryIntegerFromText(readText(section, key, ""), value) ? value : defaultValue;
}

void SettingsFile::writeText(const std::string& section, const std::string& key,
                             const std::string& value) {
  setEntry(section, key, value);
  rewrite();
}

void SettingsFile::writeTexts(const std::vector<Change>& changes) {
  for (const Change& change : changes) setEntry(change.section, change.key, change.value);
  rewrite();
}

void SettingsFile::setEntry(const std::string& section, const std::string& key,
                            const std::string& value) {
  if (!section.empty() && !key.empty()) {
    Section* found = findSection(section);
    if (found == nullptr) {
      sections_.push_back(Section{section, {}});
      found = &sections_.back();
    }
    Entry* existing = nullptr;
    for (Entry& entry : found->entries) {
      if (!entry.comment && namesMatch(entry.key, key)) {
        existing = &entry;
        break;
      }
    }
    // The stored spellings of section and key stay as they are; only the value changes.
    if (existing != nullptr) {
      existing->value = value;
    } else {
      found->entries.push_back(Entry{key, value, false});
    }
  }
}

void SettingsFile::writeNumber(const std::string& section, const std::string& key, int32_t value) {
  writeText(section, key, std::to_string(value));
}

void SettingsFile::rewrite() const {
  Lines lines = leadingLines_;
  bool first = true;
  for (const Section& section : sections_) {
    if (!first) lines.emplace_back();
    first = false;
    lines.push_back("[" + section.name + "]");
    for (const Entry& entry : section.entries) {
      lines.push_back(entry.comment ? entry.value : entry.key + "=" + entry.value);
    }
  }
  if (byteOrderMark_ && !lines.empty()) lines.front().insert(0, kUtf8ByteOrderMark);
  writeLineFile(fileName_, lines, platform_);
}

}  // namespace punchvane
