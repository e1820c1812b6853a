// Access to a sectioned settings file: Konfig.ini (see export_settings.h), Datenbank.ini and
// Restoredaten.ini.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace punchvane {

// The refusal of a settings file saved as UTF-16 or holding NUL bytes: kWideFileText, the quoted
// file name, then kWideFileAdvice.
inline constexpr const char* kWideFileText = "Settings file ";
inline constexpr const char* kWideFileAdvice =
    " is saved as UTF-16 (or holds NUL bytes); save it as ANSI (Windows-1252) or UTF-8";

// One use of a settings file: made on a file name, it loads and parses the whole file, answers
// reads from memory and rewrites the whole file after every write. Not meant to be kept between
// uses. Section and key names match with the letters A-Z taken as equal to a-z; the first match
// wins. Values are 8-bit text, stored and returned byte for byte: Windows-1252, or UTF-8 where the
// file is UTF-8 (utf8()); a UTF-8 byte order mark at the start of the file is skipped, and a
// rewrite writes it again where the file had it.
//
// Raises std::runtime_error with "Unable to open file \"<name>\": <reason>" when the file exists
// but cannot be read, and with "Unable to create file \"<name>\": <reason>" when a rewrite fails. A
// rewrite replaces the file atomically, so the old file stays whole when it fails. A file that
// starts with a UTF-16 byte order mark (FF FE or FE FF) or holds a NUL byte anywhere is not
// parsed: read byte by byte it would give no setting, and every setting would silently take its
// default; it raises kWideFileText "\"<name>\"" kWideFileAdvice.
class SettingsFile {
 public:
  // The file is read and rewritten through `platform`, which must outlive this use.
  SettingsFile(std::string fileName, Platform& platform);

  std::string readText(const std::string& section, const std::string& key,
                       const std::string& defaultValue) const;
  // The value as readText() finds it, or std::nullopt when the section or the key is missing.
  std::optional<std::string> readValue(const std::string& section, const std::string& key) const;
  int32_t readNumber(const std::string& section, const std::string& key,
                     int32_t defaultValue) const;
  void writeText(const std::string& section, const std::string& key, const std::string& value);
  void writeNumber(const std::string& section, const std::string& key, int32_t value);
  // Several values in one rewrite, in the order given: a reader of the file sees all of them or
  // none, and a failed rewrite leaves the old file whole.
  struct Change {
    std::string section;
    std::string key;
    std::string value;
  };
  void writeTexts(const std::vector<Change>& changes);

  const std::string& fileName() const { return fileName_; }
  // Whether the file's text is UTF-8: its bytes above 127 all form UTF-8 sequences (text in
  // Windows-1252 beyond ASCII hardly ever does), and it begins with the UTF-8 byte order mark or
  // holds at least one such sequence. A file of ASCII alone without the mark, or none, is not.
  bool utf8() const { return utf8_; }
  // The section names as written between the brackets, blanks included, in the file's order.
  std::vector<std::string> sectionNames() const;

 private:
  struct Entry {
    std::string key;  // empty for a line without "="; a comment keeps its ";" line as value
    std::string value;
    bool comment = false;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };

  void parse(const std::vector<std::string>& lines);
  const Section* findSection(const std::string& name) const;
  Section* findSection(const std::string& name);
  void setEntry(const std::string& section, const std::string& key, const std::string& value);
  void rewrite() const;

  std::string fileName_;
  Platform& platform_;
  bool byteOrderMark_ = false;
  bool utf8_ = false;
  std::vector<std::string> leadingLines_;  // text before the first section, from its first comment
  std::vector<Section> sections_;
};

}  // namespace punchvane
