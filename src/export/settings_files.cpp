/*
 * Looks for both settings files in one directory and folds whatever is absent into a single
 * refusal sentence; only existence is tested, the contents are not read.
 */
#include "export/settings_files.h"

#include <string_view>
#include <vector>

#include "db/connection_settings.h"
#include "settings/export_settings.h"
#include "settings/program_dir.h"
#include "util/line_file.h"

namespace punchvane {

namespace {

constexpr std::string_view kEditorSuffix = ".txt";

}  // namespace

std::optional<std::string> missingSettingsFiles(const std::string& dir, FileSystem& files) {
  std::vector<std::string> missing;
  for (const char* name : {konfig::kFileName, kDatabaseSettingsFileName}) {
    if (files.fileExists(pathInDir(dir, name))) continue;
    std::string entry = name;
    // A file present only under the suffixed name still counts as missing; this second lookup just
    // adds the hint to its entry.
    const std::string saved = std::string(name) + std::string(kEditorSuffix);
    if (files.fileExists(pathInDir(dir, saved))) {
      entry +=
          " (there is a \"" + saved + "\": save it without \"" + std::string(kEditorSuffix) + "\")";
    }
    missing.push_back(std::move(entry));
  }
  if (missing.empty()) return std::nullopt;
  // Two names are tried, so the size here is 1 or 2, which selects singular or plural wording.
  const bool both = missing.size() == 2;
  std::string text = both ? missing[0] + " and " + missing[1] + " are" : missing[0] + " is";
  const char* them = both ? "them" : "it";
  text += " missing in \"" + dir + "\": no booking is read, exported or marked without " + them +
          ". Write " + them + " there, or name the folder that holds " + them + " with --dir.";
  return text;
}

}  // namespace punchvane
