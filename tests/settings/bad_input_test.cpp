// Konfig.ini and Restoredaten.ini as nobody means to write them: binary garbage, empty, 100 MB,
// lines of 1 MB, NUL bytes. A file with a NUL byte anywhere is refused whole; any other loads, and
// every read gives its default or the value that the parsing rules find, byte for byte, however
// far into the file it stands.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/path_names.h"
#include "settings/export_settings.h"
#include "settings/program_dir.h"
#include "settings/settings_file.h"
#include "support/temp_dir.h"

namespace punchvane {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr size_t kMegabyte = 1024 * 1024;
constexpr size_t kHugeSize = 100 * kMegabyte;

// Every byte value but NUL (which refuses the whole file), CR, LF, "[", "=" and ";" included,
// from a fixed seed so that a failure repeats. Lines end wherever a CR or LF happens to fall.
std::string garbage(size_t size, uint32_t seed = 20121026) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
    if (c == '\0') c = '\x01';
  }
  return bytes;
}

// `size` bytes of one line: garbage without any line end.
std::string garbageLine(size_t size, uint32_t seed) {
  std::string line = garbage(size, seed);
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = '.';
  }
  return line;
}

// Entries "k<n>=<filler>" up to `size` bytes, with CR LF line ends.
std::string fillerEntries(size_t size) {
  std::string text;
  text.reserve(size + 128);
  const std::string filler(80, 'f');
  for (size_t n = 0; text.size() < size; ++n)
    text += "k" + std::to_string(n) + "=" + filler + "\r\n";
  return text;
}

const char kValidKonfig[] =
    "[Exporttyp]\r\nTyp=XPlan\r\n[XPlan]\r\nExportpfad=/srv/export\r\n"
    "[ExportIntervall]\r\nIntervall=30000\r\n[Sommerzeit]\r\naktiv=1\r\n";

const char kValidRequest[] = "[1]\r\nvon=2013-03-01 00:00:00\r\nbis=2013-03-31 23:59:59\r\n";

class BadInputTest : public ::testing::Test {
 protected:
  // Writes `bytes` as the file `name` in the program directory; returns its path.
  std::string place(const std::string& name, const std::string& bytes) {
    const std::string path = pathInDir(programDir(), name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    EXPECT_TRUE(out) << "cannot write " << path;
    return path;
  }

  test::TempDir temp_;
  std::string dir_ = temp_.str();
  test::ScopedProgramDir programDir_{dir_};
};

TEST_F(BadInputTest, KonfigGivesDefaultsOrTheValuesTheRulesFind) {
  struct Case {
    const char* label;
    std::function<std::string()> content;  // made at test time: some cases are 100 MB
    std::string exportType;
    std::string exportDir;  // empty: programDir
    bool summerTime;
    int32_t interval;
  };
  const Case cases[] = {
      {"empty file", [] { return std::string(); }, "Kestrolan", "", false, 60000},
      {"binary garbage", [] { return garbage(64 * 1024); }, "Kestrolan", "", false, 60000},
      {"binary garbage, then the settings",
       [] { return garbage(64 * 1024) + "\r\n" + kValidKonfig; }, "XPlan", "/srv/export", true,
       30000},
      {"the settings, then binary garbage in their last section",
       [] { return kValidKonfig + garbage(64 * 1024); }, "XPlan", "/srv/export", true, 30000},
      {"control and high bytes are value bytes",
       [] {
         return "[Exporttyp]\r\nTyp=X\x01\xFF\r\n[X\x01\xFF]\r\nExportpfad=/d\x01\xC3\xA4\r\n"s;
       },
       "X\x01\xFF"s, "/d\x01\xC3\xA4"s, false, 60000},
      // Three-digit octal escapes, so that the digit after a control byte stays a digit.
      {"a control byte inside a number makes it no number",
       [] { return "[Sommerzeit]\r\naktiv=1\0010\r\n"s; }, "Kestrolan", "", false, 60000},
      {"control bytes at the edge of a value are trimmed like blanks",
       [] { return "[Sommerzeit]\r\naktiv=\002\0011\002\r\n"s; }, "Kestrolan", "", true, 60000},
      {"100 MB of entries before the keys of the same section",
       [] {
         return "[Exporttyp]\r\n" + fillerEntries(kHugeSize) +
                "Typ=GBODatacomp\r\n[GBODatacomp]\r\nExportpfad=/srv/gbo\r\n";
       },
       "GBODatacomp", "/srv/gbo", false, 60000},
      {"a type of 1 MB names a section of 1 MB",
       [] {
         const std::string type = garbageLine(kMegabyte, 1);
         return "[Exporttyp]\r\nTyp=x" + type + "x\r\n[x" + type + "x]\r\nExportpfad=/srv/big\r\n";
       },
       "x" + garbageLine(kMegabyte, 1) + "x", "/srv/big", false, 60000},
      {"numbers of 1 MB are not numbers",
       [] {
         return "[Sommerzeit]\r\naktiv=" + std::string(kMegabyte, '0') +
                "1\r\n[ExportIntervall]\r\nIntervall=" + std::string(kMegabyte, '7') + "\r\n";
       },
       "Kestrolan", "", false, 60000},
      {"lines of 1 MB of garbage between the sections",
       [] {
         return garbageLine(kMegabyte, 2) + "\r\n[Exporttyp]\r\n" + garbageLine(kMegabyte, 3) +
                "\r\nTyp=XPlan\r\n" + garbageLine(kMegabyte, 4) +
                "\n[XPlan]\nExportpfad=/srv/export\n" + garbageLine(kMegabyte, 5);
       },
       "XPlan", "/srv/export", false, 60000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    place("Konfig.ini", c.content());

    const ExportSettings settings = readExportSettings(systemPlatform());

    EXPECT_TRUE(settings.exportType == c.exportType)
        << "type of " << settings.exportType.size() << " bytes";
    EXPECT_EQ(settings.exportDir,
              c.exportDir.empty() ? programDir() : withSystemSeparators(c.exportDir));
    EXPECT_EQ(settings.summerTime, c.summerTime);
    EXPECT_EQ(SettingsFile(pathInDir(programDir(), "Konfig.ini"), systemPlatform())
                  .readNumber("Exportintervall", "Intervall", 60000),
              c.interval);
  }
}

TEST_F(BadInputTest, RequestGivesEmptyRangeOrTheValuesTheRulesFind) {
  struct Case {
    const char* label;
    std::function<std::string()> content;
    std::string from;
    std::string to;
  };
  const Case cases[] = {
      {"empty file", [] { return std::string(); }, "", ""},
      {"binary garbage", [] { return garbage(64 * 1024, 7); }, "", ""},
      {"binary garbage, then the request",
       [] { return garbage(64 * 1024, 7) + "\n" + kValidRequest; }, "2013-03-01 00:00:00",
       "2013-03-31 23:59:59"},
      {"one line of 100 MB, then the request",
       [] { return std::string(kHugeSize, 'x') + "\r\n" + kValidRequest; }, "2013-03-01 00:00:00",
       "2013-03-31 23:59:59"},
      {"one line of 100 MB and nothing else", [] { return garbageLine(kHugeSize, 8); }, "", ""},
      {"a start of 1 MB",
       [] { return "[1]\r\nvon=x" + garbageLine(kMegabyte, 9) + "x\r\nbis=2013-03-31\r\n"; },
       "x" + garbageLine(kMegabyte, 9) + "x", "2013-03-31"},
      {"quotes removed, quote and comment kept",
       [] { return "[1]\r\nvon='2013-03-01' OR '1'='1'\r\nbis=\"--;\"\r\n"s; },
       "2013-03-01' OR '1'='1", "--;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = place("Restoredaten.ini", c.content());

    const SettingsFile request(path, systemPlatform());

    EXPECT_TRUE(request.readText("1", "von", "") == c.from)
        << "start of " << request.readText("1", "von", "").size() << " bytes";
    EXPECT_TRUE(request.readText("1", "bis", "") == c.to)
        << "end of " << request.readText("1", "bis", "").size() << " bytes";
  }
}

// Where a NUL byte stands does not matter: the file is refused before any of it is read, and left
// as it is.
TEST_F(BadInputTest, AnyNulByteRefusesTheWholeFile) {
  const struct {
    const char* label;
    const char* name;
    std::function<std::string()> content;
  } cases[] = {
      {"binary garbage with NUL bytes", "Konfig.ini",
       [] { return garbage(64 * 1024) + "\0"s + garbage(64 * 1024, 1); }},
      // Three-digit octal escapes, so that the digit after a NUL stays a digit.
      {"NUL inside a number", "Konfig.ini", [] { return "[Sommerzeit]\r\naktiv=1\0000\r\n"s; }},
      {"NUL at the edge of a value", "Konfig.ini",
       [] { return "[Sommerzeit]\r\naktiv=\000\0011\000\r\n"s; }},
      {"the settings, then 10 MB of entries, then one NUL", "Konfig.ini",
       [] { return kValidKonfig + fillerEntries(10 * kMegabyte) + "\0"s; }},
      {"NUL in a bound of the request", "Restoredaten.ini",
       [] { return "[1]\r\nvon='2013-03-01\0' OR '1'='1'\r\nbis=2013-03-31\r\n"s; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string content = c.content();
    const std::string path = place(c.name, content);

    EXPECT_EQ(test::errorText([&] { SettingsFile file(path, systemPlatform()); }),
              "Settings file \"" + path +
                  "\" is saved as UTF-16 (or holds NUL bytes); save it as ANSI (Windows-1252) or "
                  "UTF-8");
    EXPECT_TRUE(test::readFileBytes(path) == content) << "the file changed";
    fs::remove(path);
  }
}

}  // namespace
}  // namespace punchvane
