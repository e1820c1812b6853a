// The settings-file parser and its reads on arbitrary file content. The input is Konfig.ini in a
// scratch program directory. Checked for names taken from the input and the program's own names:
//   - reads match names with A-Z and a-z taken as equal: swapping their case reads the same;
//   - a read returns either the stored value or, for a missing key, exactly the default given;
//   - readNumber is readText converted by the integer text rule, or the default;
//   - readExportSettings applies its fallbacks to those reads;
//   - a value written with writeText under a plain section and key (letters and digits, taken
//     from the input) reads back exactly, whatever else the file holds, and the other reads
//     keep their rules;
//   - the rewritten file is a fixed point: loading and rewriting it again gives the same bytes;
//   - a file with a UTF-16 byte order mark or a NUL byte is refused whole with its text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "settings/export_settings.h"
#include "settings/program_dir.h"
#include "settings/settings_file.h"
#include "util/integer_text.h"

using punchvane::SettingsFile;
using punchvane::fuzz::readBytes;
using punchvane::fuzz::scratchDir;
using punchvane::fuzz::writeBytes;

namespace {

// Only picks candidate names out of the input; no result is checked against it.
std::string_view withoutEdgeBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Letters and digits made from `bytes`, never empty: a name or value any line can hold.
std::string plainText(std::string_view bytes, char fallback) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string text(1, fallback);
  for (const char c : bytes)
    text += kAlphabet[static_cast<unsigned char>(c) % (sizeof kAlphabet - 1)];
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

// Section names and keys as the input spells them: the text between brackets of header-like lines
// and the text before "=" of other lines, a few of each.
void namesFromInput(std::string_view input, std::vector<std::string>& sections,
                    std::vector<std::string>& keys) {
  constexpr size_t kMaxNames = 6;
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view line = withoutEdgeBlanks(input.substr(start, end - start));
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      if (sections.size() < kMaxNames) sections.emplace_back(line.substr(1, line.size() - 2));
    } else if (const size_t equals = line.find('='); equals != std::string_view::npos) {
      if (keys.size() < kMaxNames) keys.emplace_back(withoutEdgeBlanks(line.substr(0, equals)));
    }
    start = end + 1;
  }
}

void checkReads(const SettingsFile& file, const std::string& section, const std::string& key) {
  const std::string context = section + "/" + key;
  const std::string value = file.readText(section, key, "\x01missing");
  const std::string other = file.readText(section, key, "\x02missing");
  FUZZ_CHECK(value == other || (value == "\x01missing" && other == "\x02missing"), context);
  FUZZ_CHECK(file.readText(swapAsciiCase(section), swapAsciiCase(key), "\x01missing") == value,
             context);

  constexpr int32_t kDefault = -559038737;
  int32_t number = 0;
  const int32_t expected =
      punchvane::tryIntegerFromText(file.readText(section, key, ""), number) ? number : kDefault;
  FUZZ_CHECK(file.readNumber(section, key, kDefault) == expected, context);
}

void checkExportSettings(const SettingsFile& file) {
  const punchvane::ExportSettings settings =
      punchvane::readExportSettings(punchvane::systemPlatform());
  std::string type = file.readText("Exporttyp", "Typ", "");
  if (type.empty()) type = "Kestrolan";
  FUZZ_CHECK(settings.exportType == type, settings.exportType);
  std::string dir = file.readText(type, "Exportpfad", "");
  if (dir.empty()) {
    dir = punchvane::programDir();
  } else if (dir.front() != '/') {
    dir = punchvane::pathInDir(punchvane::programDir(), dir);
  }
  FUZZ_CHECK(settings.exportDir == dir, settings.exportDir);
  FUZZ_CHECK(settings.summerTime == (file.readNumber("Sommerzeit", "aktiv", 0) == 1), type);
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

  if (input.find('\0') != std::string_view::npos || input.starts_with("\xFF\xFE") ||
      input.starts_with("\xFE\xFF")) {
    std::string refusal;
    try {
      SettingsFile refused(path, punchvane::systemPlatform());
    } catch (const std::runtime_error& e) {
      refusal = e.what();
    }
    FUZZ_CHECK(
        refusal == punchvane::kWideFileText + ("\"" + path + "\"") + punchvane::kWideFileAdvice,
        refusal);
    return 0;
  }
  SettingsFile file(path, punchvane::systemPlatform());

  std::vector<std::string> sections = {"Exporttyp", "Sommerzeit", "1"};
  std::vector<std::string> keys = {"Typ", "aktiv", "von"};
  namesFromInput(input, sections, keys);
  for (const std::string& section : sections) {
    for (const std::string& key : keys) checkReads(file, section, key);
  }
  checkExportSettings(file);

  // Write a plain value under a plain section and key made of the input's last bytes (so they
  // often meet a section or key the input already has, in another letter case), then load the
  // rewritten file afresh: the value reads back exactly.
  const std::string_view tail = input.substr(input.size() - std::min<size_t>(input.size(), 24));
  const std::string section = plainText(tail.substr(0, std::min<size_t>(tail.size(), 3)), 'S');
  const std::string key = plainText(tail.substr(std::min<size_t>(tail.size(), 3), 3), 'K');
  const std::string value = plainText(tail.substr(std::min<size_t>(tail.size(), 6)), 'V');
  file.writeText(section, key, value);
  const std::string written = readBytes(path);

  SettingsFile reloaded(path, punchvane::systemPlatform());
  FUZZ_CHECK(reloaded.readText(section, key, "\x01missing") == value, written);
  FUZZ_CHECK(reloaded.readText(swapAsciiCase(section), swapAsciiCase(key), "") == value, written);
  for (const std::string& name : sections) checkReads(reloaded, name, key);

  // Storing nothing still rewrites the file; what was written parses back to the same content.
  reloaded.writeText("", "", "");
  const std::string rewritten = readBytes(path);
  FUZZ_CHECK(rewritten == written, written);
  SettingsFile(path, punchvane::systemPlatform()).writeText("", "", "");
  FUZZ_CHECK(readBytes(path) == rewritten, rewritten);
  return 0;
}
