// The settings-file parser and its reads on arbitrary file content. The input is Konfig.ini in a
// scratch program directory. Checked for names taken from the input and the program's own names:
//   - reads match names with A-Z and a-z taken as equal: swapping their case reads the same;
//   - a read returns either the stored value or, for a missing key, exactly the default given;
//   - ReadNumber is ReadText converted by the integer text rule, or the default;
//   - ReadExportSettings applies its fallbacks to those reads;
//   - a value written with WriteText reads back as the rules say, when the line it becomes can
//     hold it (no line ends, no blanks at its edges, a key without "=");
//   - the rewritten file is a fixed point: loading and rewriting it again gives the same bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export/integer_text.h"
#include "fuzz_support.h"
#include "settings/program_dir.h"
#include "settings/settings_file.h"

using punchvane::SettingsFile;
using punchvane::fuzz::readBytes;
using punchvane::fuzz::scratchDir;
using punchvane::fuzz::writeBytes;

namespace {

bool isBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string swapAsciiCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    } else if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return text;
}

std::string withoutQuotes(const std::string& value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

bool hasLineEnd(std::string_view text) { return text.find_first_of("\r\n") != text.npos; }

// Section names and keys as the input spells them: the text between brackets of header-like lines
// and the text before "=" of other lines, a few of each.
void namesFromInput(std::string_view input, std::vector<std::string>& sections,
                    std::vector<std::string>& keys) {
  constexpr size_t kMaxNames = 6;
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view line = trim(input.substr(start, end - start));
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      if (sections.size() < kMaxNames) sections.emplace_back(line.substr(1, line.size() - 2));
    } else if (const size_t equals = line.find('='); equals != std::string_view::npos) {
      if (keys.size() < kMaxNames) keys.emplace_back(trim(line.substr(0, equals)));
    }
    start = end + 1;
  }
}

void checkReads(const SettingsFile& file, const std::string& section, const std::string& key) {
  const std::string context = section + "/" + key;
  const std::string value = file.ReadText(section, key, "\x01missing");
  const std::string other = file.ReadText(section, key, "\x02missing");
  FUZZ_CHECK(value == other || (value == "\x01missing" && other == "\x02missing"), context);
  FUZZ_CHECK(file.ReadText(swapAsciiCase(section), swapAsciiCase(key), "\x01missing") == value,
             context);

  constexpr int32_t kDefault = -559038737;
  int32_t number = 0;
  const int32_t expected =
      punchvane::tryIntegerFromText(file.ReadText(section, key, ""), number) ? number : kDefault;
  FUZZ_CHECK(file.ReadNumber(section, key, kDefault) == expected, context);
}

void checkExportSettings(const SettingsFile& file) {
  const punchvane::ExportSettings settings = punchvane::ReadExportSettings();
  std::string type = file.ReadText("Exporttyp", "Typ", "");
  if (type.empty()) type = "Kestrolan";
  FUZZ_CHECK(settings.exportType == type, settings.exportType);
  std::string dir = file.ReadText(type, "Exportpfad", "");
  if (dir.empty()) dir = punchvane::programDir();
  FUZZ_CHECK(settings.exportDir == dir, settings.exportDir);
  FUZZ_CHECK(settings.summerTime == (file.ReadNumber("Sommerzeit", "aktiv", 0) == 1), type);
}

// Whether key + "=" + value, written as a line into the section's block, parses back into the
// same section, key and value.
bool survivesRewrite(const std::string& section, const std::string& key, const std::string& value) {
  if (section.empty() || section.front() == ';' || hasLineEnd(section)) return false;
  if (key.empty() || key.front() == ';' || hasLineEnd(key) || key.find('=') != key.npos) {
    return false;
  }
  if (trim(key) != key || trim(value) != value || hasLineEnd(value)) return false;
  // "[a=b]" would read as a section header.
  if (key.front() == '[' && !value.empty() && value.back() == ']') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const bool programDirSet = [] {
    punchvane::setProgramDir(scratchDir());
    return true;
  }();
  (void)programDirSet;
  const std::string path = punchvane::pathInDir(punchvane::programDir(), "Konfig.ini");
  writeBytes(path, input);

  SettingsFile file(path);

  std::vector<std::string> sections = {"Exporttyp", "Sommerzeit", "1"};
  std::vector<std::string> keys = {"Typ", "aktiv", "von"};
  namesFromInput(input, sections, keys);
  for (const std::string& section : sections) {
    for (const std::string& key : keys) checkReads(file, section, key);
  }
  checkExportSettings(file);

  // Write into a section and key of the input (the last ones found) a value made of its last
  // bytes, then load the rewritten file afresh.
  const std::string& section = sections.back();
  const std::string& key = keys.back();
  const std::string value(input.substr(input.size() - std::min<size_t>(input.size(), 24)));
  file.WriteText(section, key, value);
  const std::string written = readBytes(path);

  SettingsFile reloaded(path);
  if (survivesRewrite(section, key, value)) {
    FUZZ_CHECK(reloaded.ReadText(section, key, "\x01missing") == withoutQuotes(value), written);
  }
  for (const std::string& name : sections) checkReads(reloaded, name, key);

  // Storing nothing still rewrites the file. What was written from parsed content parses back to
  // the same content, unless the entry just written could not survive as a line.
  reloaded.WriteText("", "", "");
  const std::string rewritten = readBytes(path);
  if (survivesRewrite(section, key, value)) FUZZ_CHECK(rewritten == written, written);
  SettingsFile(path).WriteText("", "", "");
  FUZZ_CHECK(readBytes(path) == rewritten, rewritten);
  return 0;
}
