/*
 * Checks how settings files in INI form are read, rewritten and refused, and how the export
 * settings are derived from Konfig.ini. The read tests put exact bytes on disk, open them afresh
 * and compare one value with a default that the file does not hold. The write tests go the other
 * way and compare the whole file byte for byte, because a write normalises layout far beyond the
 * value it stores. Tests of readExportSettings first point the program directory, which is
 * process-wide state, at the temporary directory, since that is where Konfig.ini is looked up. The
 * remaining tests hold the exact error texts for files that cannot be opened, created or accepted,
 * and check that nothing else in the directory changed.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/path_names.h"
#include "settings/export_settings.h"
#include "settings/program_dir.h"
#include "support/temp_dir.h"

namespace punchvane {
namespace {

using test::errorText;
using test::listDir;
using test::makeSocket;
using test::readFileBytes;
using test::writeFileBytes;

namespace fs = std::filesystem;

// Gives each test its own temporary directory with no Konfig.ini in it yet; a test that needs the
// file writes it itself, so a missing file is the starting state.
class SettingsFileTest : public ::testing::Test {
 protected:
  // Konfig.ini with exactly `bytes`, opened afresh.
  SettingsFile fileWith(const std::string& bytes) {
    // The bytes must be on disk before the object is made: errors of opening and of content are
    // raised by the constructor, so that is when the file is looked at.
    writeFileBytes(path_, bytes);
    return SettingsFile(path_, systemPlatform());
  }

  // Order matters here: members are initialised as declared, and dir_ is taken from temp_, then
  // path_ from dir_.
  test::TempDir temp_;
  std::string dir_ = temp_.str();
  std::string path_ = dir_ + "/Konfig.ini";
  // Tests that set programDir get the previous one back afterwards.
  test::ScopedProgramDir programDir_{programDir()};
};

// The default asked for is the text "default", so an empty stored value (K= gives "") can be told
// from a key that was not found.
TEST_F(SettingsFileTest, ReadTextFindsValuesByTheParsingRules) {
  struct Case {
    const char* label;
    std::string content;
    std::string section;
    std::string key;
    std::string expected;
  };
  // Duplicates are settled by position: with K=1 and then k=2 the answer is 1. The search also
  // ends with the first matching section, so [S] without K followed by [s] with K=2 gives the
  // default, not 2. A byte order mark is skipped at the very start only; later in the file it
  // becomes part of the key's name, which then no longer matches.
  const Case cases[] = {
      {"plain value", "[S]\r\nK=v\r\n", "S", "K", "v"},
      {"blanks around = removed", "[S]\r\n  K  =  v w  \r\n", "S", "K", "v w"},
      {"tabs and control bytes trimmed", "\t[S]\x01\r\n\tK\t=\tv\x1f\r\n", "S", "K", "v"},
      {"value keeps later =", "[S]\r\nK=a=b\r\n", "S", "K", "a=b"},
      {"empty value is not the default", "[S]\r\nK=\r\n", "S", "K", ""},
      {"missing key", "[S]\r\nOther=v\r\n", "S", "K", "default"},
      {"missing section", "[T]\r\nK=v\r\n", "S", "K", "default"},
      {"LF line ends", "[S]\nA=1\nK=v", "S", "K", "v"},
      {"CR line ends", "[S]\rA=1\rK=v", "S", "K", "v"},
      {"blank lines skipped", "\r\n\r\n[S]\r\n\r\n   \r\nK=v\r\n\r\n", "S", "K", "v"},
      {"value bytes unchanged", "[S]\r\nK=D:\\Ex\xE4port \xC3\xA4\r\n", "S", "K",
       "D:\\Ex\xE4port \xC3\xA4"},
      {"key before the first section is not found", "K=v\r\n[S]\r\n", "S", "K", "default"},
      {"section name kept with inner blanks", "[ S ]\r\nK=v\r\n", " S ", "K", "v"},
      {"section name with inner blanks is not trimmed", "[ S ]\r\nK=v\r\n", "S", "K", "default"},
      {"comment line is not a key", "[S]\r\n;K=v\r\n", "S", "K", "default"},
      {"a name beginning with ; never matches", "[S]\r\n;K=v\r\n", "S", ";K", "default"},
      {"line without = cannot be read", "[S]\r\nK\r\n", "S", "K", "default"},
      {"empty key never matches", "[S]\r\n=v\r\n", "S", "", "default"},
      {"empty section name never matches", "[]\r\nK=v\r\n", "", "K", "default"},
      {"unclosed bracket is an entry", "[S]\r\n[T\r\nK=v\r\n", "S", "K", "v"},
      {"byte order mark before the first header", "\xEF\xBB\xBF[S]\r\nK=v\r\n", "S", "K", "v"},
      {"byte order mark only at the start", "[S]\r\n\xEF\xBB\xBFK=v\r\n", "S", "K", "default"},
      {"first key of two wins", "[S]\r\nK=1\r\nk=2\r\n", "S", "K", "1"},
      {"first section of two differing in case wins", "[s]\r\nK=1\r\n[S]\r\nK=2\r\n", "S", "K",
       "1"},
      {"only the first matching section is searched", "[S]\r\nA=1\r\n[s]\r\nK=2\r\n", "S", "K",
       "default"},
  };
  for (const Case& c : cases) {
    // All cases share one path, so each call replaces the bytes of the case before.
    EXPECT_EQ(fileWith(c.content).readText(c.section, c.key, "default"), c.expected) << c.label;
  }
}

// Section and key names are compared byte by byte, with A-Z equal to a-z and nothing else folded,
// whatever the encoding of the file.
TEST_F(SettingsFileTest, NamesMatchWithOnlyAsciiLettersFolded) {
  struct Case {
    const char* label;
    std::string header;
    std::string wanted;
    bool found;
  };
  // The pairs that must not match differ by 0x20 in one byte, just as ASCII capitals differ from
  // small letters: C4 and E4, 84 and A4, "@" (40) and "`" (60). Folding by that bit alone, or by a
  // locale, would wrongly make them equal.
  const Case cases[] = {
      {"as written", "ExportIntervall", "ExportIntervall", true},
      {"the dialog's spelling", "ExportIntervall", "Exportintervall", true},
      {"all capitals", "EXPORTINTERVALL", "ExportIntervall", true},
      {"all small letters", "exportintervall", "Exportintervall", true},
      {"different name", "ExportIntervall", "ExportIntervallX", false},
      {"Latin-1 umlaut not folded", "\xC4nderung", "\xE4nderung", false},
      {"Latin-1 umlaut matches itself", "\xC4nderung", "\xC4NDERUNG", true},
      {"UTF-8 umlaut not folded", "\xC3\x84nderung", "\xC3\xA4nderung", false},
      {"digits and punctuation exact", "Typ_1", "typ_1", true},
      {"punctuation is not folded", "a@", "A`", false},
  };
  for (const Case& c : cases) {
    // The key is stored as "Intervall" and asked for as "INTERVALL", so a found case needs the
    // folding for keys as well as for sections.
    const SettingsFile file = fileWith("[" + c.header + "]\r\nIntervall=5\r\n");
    EXPECT_EQ(file.readNumber(c.wanted, "INTERVALL", 60000), c.found ? 5 : 60000) << c.label;
  }
}

// Blanks are trimmed first, then one pair of equal quotes around the whole value is taken off.
// What lies inside stays as it is, so "a"b" gives a"b and blanks within the quotes survive.
TEST_F(SettingsFileTest, ReadTextRemovesEnclosingQuotes) {
  struct Case {
    const char* label;
    std::string stored;
    std::string expected;
  };
  // A single quote character is both first and last byte of its value, yet it is no pair: removing
  // two characters from a text of length one must not be tried.
  const Case cases[] = {
      {"double quotes", "\"D:\\Export\"", "D:\\Export"},
      {"single quotes", "'D:\\Export'", "D:\\Export"},
      {"blanks inside quotes kept", "\" x \"", " x "},
      {"blanks outside quotes trimmed first", "  \"x\"  ", "x"},
      {"empty double quotes", "\"\"", ""},
      {"empty single quotes", "''", ""},
      {"inner quote kept", "\"a\"b\"", "a\"b"},
      {"mixed quotes kept", "\"x'", "\"x'"},
      {"one quote alone kept", "\"", "\""},
      {"quote only at the start kept", "\"x", "\"x"},
      {"quote only at the end kept", "x'", "x'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fileWith("[S]\r\nK=" + c.stored + "\r\n").readText("S", "K", "default"), c.expected)
        << c.label;
  }
}

// Text that breaks the integer rule at any point gives the default as a whole; leading digits are
// not salvaged, so "30000ms" is 60000 here and not 30000.
TEST_F(SettingsFileTest, ReadNumberFollowsTheIntegerRule) {
  constexpr int32_t kDefault = 60000;
  struct Case {
    const char* label;
    std::optional<std::string> stored;  // nullopt: no such key
    int32_t expected;
  };
  // The prefixes choose the base: $7530 is 7*4096 + 5*256 + 3*16 = 30000, %101 is 5 and &17 is 8 +
  // 7 = 15. The range depends on the base too: decimal 2147483648 is one too large, while
  // $FFFFFFFF fills 32 bits and is read as -1, and $100000000 needs a 33rd bit. Length counts
  // apart from value: 254 zeros and a 7 make 255 characters and give 7, one zero more gives the
  // default.
  const Case cases[] = {
      {"decimal", "30000", 30000},
      {"dollar hexadecimal", "$7530", 30000},
      {"x hexadecimal", "x7530", 30000},
      {"X hexadecimal", "X7530", 30000},
      {"0x hexadecimal", "0x7530", 30000},
      {"0X hexadecimal, small digits", "0Xabcd", 0xabcd},
      {"binary", "%101", 5},
      {"octal", "&17", 15},
      {"leading zero", "01", 1},
      {"plus sign", "+1", 1},
      {"minus sign", "-5", -5},
      {"largest", "2147483647", std::numeric_limits<int32_t>::max()},
      {"smallest", "-2147483648", std::numeric_limits<int32_t>::min()},
      {"decimal above the range", "2147483648", kDefault},
      {"hexadecimal up to 32 bits as two's complement", "$FFFFFFFF", -1},
      {"hexadecimal above 32 bits", "$100000000", kDefault},
      {"quoted number", "\"42\"", 42},
      {"255 characters", std::string(254, '0') + "7", 7},
      {"256 characters", std::string(255, '0') + "7", kDefault},
      {"letters", "abc", kDefault},
      {"unit after the digits", "30000ms", kDefault},
      {"decimal point", "1.5", kDefault},
      {"blank between digits", "1 2", kDefault},
      {"sign alone", "-", kDefault},
      {"prefix alone", "$", kDefault},
      {"empty value", "", kDefault},
      {"missing key", std::nullopt, kDefault},
  };
  for (const Case& c : cases) {
    // Without a stored text the section header is still written, so that the missing key is tested
    // and not a missing section.
    const std::string content =
        "[ExportIntervall]\r\n" + (c.stored ? "Intervall=" + *c.stored + "\r\n" : std::string());
    EXPECT_EQ(fileWith(content).readNumber("ExportIntervall", "Intervall", kDefault), c.expected)
        << c.label;
  }
}

// A missing file is a normal state and raises nothing; reads answer with their defaults and leave
// no empty file behind.
TEST_F(SettingsFileTest, MissingFileReadsDefaultsAndIsNotCreatedByReading) {
  const SettingsFile file(path_, systemPlatform());
  EXPECT_EQ(file.readText("Exporttyp", "Typ", "x"), "x");
  EXPECT_EQ(file.readNumber("ExportIntervall", "Intervall", 60000), 60000);
  EXPECT_TRUE(listDir(dir_).empty());
}

// Follows a Konfig.ini from its first write to its use by readExportSettings. Lines end in CR LF,
// and one blank line separates sections, with none after the last.
TEST_F(SettingsFileTest, WritesFromNothingGiveTheUsualLayout) {
  SettingsFile file(path_, systemPlatform());
  file.writeText("Exporttyp", "Typ", "SAP");
  EXPECT_EQ(readFileBytes(path_), "[Exporttyp]\r\nTyp=SAP\r\n") << "each write rewrites the file";
  file.writeText("SAP", "Exportpfad", "/srv/export");
  file.writeNumber("ExportIntervall", "Intervall", 60000);
  EXPECT_EQ(readFileBytes(path_),
            "[Exporttyp]\r\nTyp=SAP\r\n\r\n"
            "[SAP]\r\nExportpfad=/srv/export\r\n\r\n"
            "[ExportIntervall]\r\nIntervall=60000\r\n");
  // The directory listing shows that the rewrites leave no helper file next to the settings.
  EXPECT_EQ(listDir(dir_), std::vector<std::string>{"Konfig.ini"});

  // The summer-time switch is only ever added by hand.
  writeFileBytes(path_, readFileBytes(path_) + "\r\n[Sommerzeit]\r\naktiv=1\r\n");
  // readExportSettings takes no path but looks in the program directory; the fixture's guard puts
  // the earlier directory back after the test.
  setProgramDir(dir_);
  const ExportSettings settings = readExportSettings(systemPlatform());
  EXPECT_EQ(settings.exportType, "SAP");
  // Windows takes the path with its own separators.
  EXPECT_EQ(settings.exportDir, withSystemSeparators("/srv/export"));
  EXPECT_TRUE(settings.summerTime);

  // A relative directory lies in the program directory, whatever the working directory.
  file.writeText("SAP", "Exportpfad", "export/lohn");
  // The settings are read anew from disk, so this also shows that the write just made has reached
  // the file.
  EXPECT_EQ(readExportSettings(systemPlatform()).exportDir,
            withSystemSeparators(pathInDir(dir_, "export/lohn")));
  // Names the section and key the directory came from, in the form that the warnings quote.
  EXPECT_EQ(readExportSettings(systemPlatform()).exportDirSetting, "[SAP] Exportpfad");
}

// Values written together reach the file in one rewrite, in the order given.
TEST_F(SettingsFileTest, WriteTextsChangesSeveralValuesAtOnce) {
  writeFileBytes(path_, "[Exporttyp]\r\nTyp=SAP\r\n\r\n[ExportIntervall]\r\nIntervall=60000\r\n");
  SettingsFile file(path_, systemPlatform());
  // The first entry finds the stored [Exporttyp] and Typ despite its spelling, and the stored
  // spelling stays. The two entries for [XPlan] hit the same key, so the later /srv/b replaces
  // /srv/a instead of adding a second line.
  file.writeTexts({{"exporttyp", "TYP", "XPlan"},
                   {"XPlan", "Exportpfad", "/srv/a"},
                   {"XPlan", "Exportpfad", "/srv/b"},
                   {"ExportIntervall", "Intervall", "5000"}});
  // [XPlan] comes last although the list names it before ExportIntervall: an existing section
  // keeps its place, and a new one is appended.
  EXPECT_EQ(readFileBytes(path_),
            "[Exporttyp]\r\nTyp=XPlan\r\n\r\n[ExportIntervall]\r\nIntervall=5000\r\n\r\n"
            "[XPlan]\r\nExportpfad=/srv/b\r\n");
  EXPECT_EQ(listDir(dir_), std::vector<std::string>{"Konfig.ini"});
}

// A write parses the whole file and puts it out again in the usual layout, so lines that have
// nothing to do with the stored value may change too. These cases fix what survives that and what
// is dropped.
TEST_F(SettingsFileTest, WriteTextRewritesTheWholeFile) {
  struct Case {
    const char* label;
    std::string before;
    std::string section;
    std::string key;
    std::string value;
    std::string after;
  };
  // A new key goes to the end of its section, not of the file: z=3 lands after x=1 and before [B].
  // Text before the first header is lost up to the first comment there; from that comment on it is
  // kept, entries included. A line without "=" returns as "=loose", which no read can find, as an
  // empty key never matches. With an empty section or key nothing is stored, but the file is still
  // normalised.
  const Case cases[] = {
      {"value replaced in place, stored spellings kept",
       "[EXPORTTYP]\r\ntyp = Kestrolan\r\nOther=1\r\n", "Exporttyp", "Typ", "SAP",
       "[EXPORTTYP]\r\ntyp=SAP\r\nOther=1\r\n"},
      {"new key at the end of its section", "[A]\r\nx=1\r\n[B]\r\ny=2", "a", "z", "3",
       "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n"},
      {"new section at the end", "[A]\r\nx=1\r\n", "B", "y", "2",
       "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n"},
      {"blank lines and blanks dropped, comments kept in place",
       "\r\n[A]\r\n\r\n  ; note  \r\n  x =  1 \r\n\r\n\r\n[B]\n", "B", "y", "2",
       "[A]\r\n; note\r\nx=1\r\n\r\n[B]\r\ny=2\r\n"},
      {"text before the first section kept from its first comment on",
       "junk\r\nk=v\r\n; first comment\r\nleft = in\r\n[A]\r\nx=1\r\n", "A", "x", "2",
       "; first comment\r\nleft = in\r\n[A]\r\nx=2\r\n"},
      {"text before the first section without a comment dropped", "k=v\r\n[A]\r\nx=1\r\n", "A", "x",
       "2", "[A]\r\nx=2\r\n"},
      {"line without = written as an entry with an empty key", "[A]\r\nloose\r\n", "A", "x", "1",
       "[A]\r\n=loose\r\nx=1\r\n"},
      {"empty section name stores nothing but rewrites", "[A]\r\n x = 1 \n", "", "k", "v",
       "[A]\r\nx=1\r\n"},
      {"empty key stores nothing but rewrites", "[A]\r\n x = 1 \n", "A", "", "v", "[A]\r\nx=1\r\n"},
      {"first of two sections differing in case", "[s]\r\nk=1\r\n[S]\r\nk=2\r\n", "S", "K", "9",
       "[s]\r\nk=9\r\n\r\n[S]\r\nk=2\r\n"},
      {"empty value stored", "", "Exporttyp", "Typ", "", "[Exporttyp]\r\nTyp=\r\n"},
      {"8-bit value byte for byte", "", "S", "K", "D:\\Ex\xE4port \xC3\xA4",
       "[S]\r\nK=D:\\Ex\xE4port \xC3\xA4\r\n"},
      {"unreadable sections and comments survive", "[]\r\n=v\r\n[;x]\r\n;c\r\n", "A", "k", "v",
       "[]\r\n=v\r\n\r\n[;x]\r\n;c\r\n\r\n[A]\r\nk=v\r\n"},
  };
  for (const Case& c : cases) {
    // The changed file is compared right after the call; there is no separate step for saving.
    fileWith(c.before).writeText(c.section, c.key, c.value);
    EXPECT_EQ(readFileBytes(path_), c.after) << c.label;
  }
}

// Numbers are stored without prefix, padding or plus sign, in the decimal form that readNumber
// accepts over the whole int32_t range.
TEST_F(SettingsFileTest, WriteNumberWritesPlainDecimal) {
  struct Case {
    const char* label;
    int32_t value;
    std::string text;
  };
  // The smallest value is a case of its own because its magnitude, 2147483648, does not fit into
  // an int32_t, so negating it before printing would overflow.
  const Case cases[] = {
      {"interval", 60000, "60000"},
      {"zero", 0, "0"},
      {"negative", -5, "-5"},
      {"largest", std::numeric_limits<int32_t>::max(), "2147483647"},
      {"smallest", std::numeric_limits<int32_t>::min(), "-2147483648"},
  };
  for (const Case& c : cases) {
    // Starting from an empty file makes the expected text just one section with one entry;
    // leftovers of the case before would show.
    fileWith("").writeNumber("ExportIntervall", "Intervall", c.value);
    EXPECT_EQ(readFileBytes(path_), "[ExportIntervall]\r\nIntervall=" + c.text + "\r\n") << c.label;
  }
}

// With an empty section name there is nothing to store, but the rewrite still happens, so a
// missing file comes into being with zero bytes. Reading, in contrast, never creates it.
TEST_F(SettingsFileTest, WriteWithEmptyNamesStillCreatesTheFile) {
  SettingsFile(path_, systemPlatform()).writeText("", "Typ", "SAP");
  EXPECT_EQ(listDir(dir_), std::vector<std::string>{"Konfig.ini"});
  EXPECT_EQ(readFileBytes(path_), "");
}

// A file that exists but cannot be opened must not pass for a missing one, or its settings would
// silently turn into defaults. Opening a socket by its path fails on Linux with ENXIO, whose text
// ends the message, and does so for root as well, where cleared permission bits would not.
TEST_F(SettingsFileTest, FileThatCannotBeOpenedRaises) {
  makeSocket(path_);
  EXPECT_EQ(errorText([&] { SettingsFile file(path_, systemPlatform()); }),
            "Unable to open file \"" + path_ + "\": No such device or address");
}

// Either sign is enough for a refusal: a UTF-16 byte order mark at the start, or a NUL byte at any
// place, comments included. The refusal comes from the constructor, before a value could be read
// or a rewrite could damage the file.
TEST_F(SettingsFileTest, FileInUtf16OrWithNulBytesIsRefused) {
  using namespace std::string_literals;
  // "[Exporttyp]" and "Typ=XPlan" as Windows Notepad saves them as "Unicode" and "Unicode big
  // endian".
  const std::string littleEndian = "\xFF\xFE[\0E\0x\0]\0\r\0\n\0T\0y\0p\0=\0X\0\r\0\n\0"s;
  const std::string bigEndian = "\xFE\xFF\0[\0E\0x\0]\0\r\0\n\0T\0y\0p\0=\0X\0\r\0\n"s;
  // The cases separate the two signs: without its first two bytes the little endian text is known
  // by its NULs alone, and the lone mark FF FE holds no NUL at all. The same two bytes within a
  // value are ordinary Latin-1 characters and load.
  const struct {
    const char* label;
    std::string content;
    bool refused;
  } cases[] = {
      {"UTF-16 little endian with its byte order mark", littleEndian, true},
      {"UTF-16 big endian with its byte order mark", bigEndian, true},
      {"UTF-16 little endian without a byte order mark", littleEndian.substr(2), true},
      {"byte order mark alone", "\xFF\xFE", true},
      {"one NUL byte in a value", "[Exporttyp]\r\nTyp=X\0\r\n"s, true},
      {"one NUL byte in a comment", "[Exporttyp]\r\n;\0\r\nTyp=X\r\n"s, true},
      {"UTF-8 byte order mark", "\xEF\xBB\xBF[Exporttyp]\r\nTyp=X\r\n", false},
      {"FF FE inside a value", "[Exporttyp]\r\nTyp=\xFF\xFE\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    writeFileBytes(path_, c.content);
    if (c.refused) {
      EXPECT_EQ(errorText([&] { SettingsFile file(path_, systemPlatform()); }),
                "Settings file \"" + path_ +
                    "\" is saved as UTF-16 (or holds NUL bytes); save it as ANSI (Windows-1252) "
                    "or UTF-8");
    } else {
      // errorText gives "(nothing raised)" when its function returns normally, so acceptance is
      // checked through the same helper as refusal.
      EXPECT_EQ(errorText([&] {
                  SettingsFile(path_, systemPlatform()).readText("Exporttyp", "Typ", "");
                }),
                "(nothing raised)");
    }
    EXPECT_EQ(readFileBytes(path_), c.content) << "the file is left as it is";
  }
}

// Opening succeeds in both halves, since the path reads as a missing file; the error comes only
// with the write.
TEST_F(SettingsFileTest, RewriteThatCannotCreateRaises) {
  const std::string missingDir = dir_ + "/missing/Konfig.ini";
  EXPECT_EQ(errorText([&] {
              SettingsFile(missingDir, systemPlatform()).writeText("Exporttyp", "Typ", "SAP");
            }),
            "Unable to create file \"" + missingDir + "\": No such file or directory");
  // The missing parent directory is not made on the way, and no partial file stays behind.
  EXPECT_TRUE(listDir(dir_).empty());

  // A directory in place of the file reads as a missing file, but it cannot be replaced.
  fs::create_directory(path_);
  // The entry inside makes it possible to see afterwards that the failed write did not clear or
  // replace the directory.
  writeFileBytes(path_ + "/inside", "x");
  SettingsFile file(path_, systemPlatform());
  EXPECT_EQ(file.readText("Exporttyp", "Typ", "default"), "default");
  EXPECT_EQ(errorText([&] { file.writeText("Exporttyp", "Typ", "SAP"); }),
            "Unable to create file \"" + path_ + "\": Is a directory");
  // Also shows that no temporary file of the failed rewrite remains beside the directory.
  EXPECT_EQ(listDir(dir_), std::vector<std::string>{"Konfig.ini"});
  EXPECT_EQ(listDir(path_), std::vector<std::string>{"inside"});
}

// Two fallbacks work one after the other: a missing or empty type becomes Kestrolan, and a missing
// or empty Exportpfad in the type's section becomes the program directory.
TEST_F(SettingsFileTest, ReadExportSettingsAppliesTheFallbacks) {
  setProgramDir(dir_);
  const std::string programDirText = pathInDir(dir_, "");
  struct Case {
    const char* label;
    std::optional<std::string> konfig;  // nullopt: no Konfig.ini
    std::string exportType;
    std::string exportDir;
  };
  // The type falls back, the directory does not: with Typ=GBODatacomp and no such section, the
  // path in [Kestrolan] is not borrowed. The section is looked up in any case, but exportType
  // keeps the stored spelling, as "xplan" with [XPLAN] shows. Quotes around nothing count as
  // empty.
  const Case cases[] = {
      {"no Konfig.ini", std::nullopt, "Kestrolan", programDirText},
      {"empty file", "", "Kestrolan", programDirText},
      {"type and its directory", "[Exporttyp]\r\nTyp=SAP\r\n[SAP]\r\nExportpfad=/srv/sap\r\n",
       "SAP", "/srv/sap"},
      {"type text kept as stored, its section found in any case",
       "[Exporttyp]\r\nTyp=xplan\r\n[XPLAN]\r\nExportpfad=\"/srv/x plan\"\r\n", "xplan",
       "/srv/x plan"},
      {"empty type reads the Kestrolan section",
       "[Exporttyp]\r\nTyp=\r\n[Kestrolan]\r\nExportpfad=/srv/k\r\n", "Kestrolan", "/srv/k"},
      {"missing type reads the Kestrolan section", "[KESTROLAN]\r\nExportpfad=/srv/k\r\n",
       "Kestrolan", "/srv/k"},
      {"type without a section",
       "[Exporttyp]\r\nTyp=GBODatacomp\r\n[Kestrolan]\r\nExportpfad=/srv/k\r\n", "GBODatacomp",
       programDirText},
      {"empty directory", "[Exporttyp]\r\nTyp=SAP\r\n[SAP]\r\nExportpfad=\r\n", "SAP",
       programDirText},
      {"quoted empty directory", "[Exporttyp]\r\nTyp=SAP\r\n[SAP]\r\nExportpfad=''\r\n", "SAP",
       programDirText},
  };
  for (const Case& c : cases) {
    // Without this the file of the case before would still be there when a case wants no
    // Konfig.ini; removing a file that is not there is no error.
    fs::remove(path_);
    if (c.konfig) writeFileBytes(path_, *c.konfig);
    const ExportSettings settings = readExportSettings(systemPlatform());
    EXPECT_EQ(settings.exportType, c.exportType) << c.label;
    EXPECT_EQ(settings.exportDir, withSystemSeparators(c.exportDir)) << c.label;
    // No case has a [Sommerzeit] section, so the switch must be off throughout.
    EXPECT_FALSE(settings.summerTime) << c.label;
  }
}

// The warnings name settings that look meant but have no effect, and say where buchungen.txt goes
// as a result.
TEST_F(SettingsFileTest, ReadExportSettingsWarnsOfSectionsThatAreNotReadAsMeant) {
  setProgramDir(dir_);
  // Shared end of the warnings in cases where no directory was found for the type.
  const std::string toProgramDir =
      "; buchungen.txt goes to the program directory \"" + pathInDir(dir_, "") + "\"";
  struct Case {
    const char* label;
    std::string konfig;
    std::vector<std::string> warnings;
  };
  // Another section's Exportpfad is reported only while the type's own is missing or empty; one
  // per differing name, with the value a read would find, so [KESTROLAN] with /k2 adds nothing to
  // /k. A name with blanks gets the blanks warning instead, even when it holds an Exportpfad.
  // Quoting the type as " kestrolan " keeps its blanks, so it matches [ Kestrolan ] and nothing is
  // reported.
  const Case cases[] = {
      {"the type changed, its directory left in the section of the type before",
       "[Exporttyp]\r\nTyp=XPlan\r\n[Kestrolan]\r\nExportpfad=/srv/lohn\r\n",
       {"Konfig.ini: [XPlan] has no Exportpfad, but [Kestrolan] has one (\"/srv/lohn\")" +
        toProgramDir}},
      {"the type's section with an empty directory",
       "[Exporttyp]\r\nTyp=xplan\r\n[XPlan]\r\nExportpfad=\r\n[GBODatacomp]\r\nExportpfad=\"gbo "
       "dir\"\r\n",
       {"Konfig.ini: [xplan] has no Exportpfad, but [GBODatacomp] has one (\"gbo dir\")" +
        toProgramDir}},
      {"a directory in each of two other sections, one of them written twice",
       "[Exporttyp]\r\nTyp=XPlan\r\nExportpfad=/a\r\n[Kestrolan]\r\nExportpfad=/k\r\n"
       "[KESTROLAN]\r\nExportpfad=/k2\r\n",
       {"Konfig.ini: [XPlan] has no Exportpfad, but [Exporttyp] has one (\"/a\")" + toProgramDir,
        "Konfig.ini: [XPlan] has no Exportpfad, but [Kestrolan] has one (\"/k\")" + toProgramDir}},
      {"blanks around the type's section name",
       "[Exporttyp]\r\nTyp=Kestrolan\r\n[ Kestrolan ]\r\nExportpfad=/srv/lohn\r\n",
       {"Konfig.ini: [ Kestrolan ] is not read, as the blanks around its name are part of it" +
        toProgramDir}},
      {"blanks around another section's name, the directory from its setting",
       "[Exporttyp]\r\nTyp=Kestrolan\r\n[Kestrolan]\r\nExportpfad=/srv/k\r\n[\tSommerzeit]\r\n"
       "automatisch=1\r\n",
       {"Konfig.ini: [\tSommerzeit] is not read, as the blanks around its name are part of it; "
        "buchungen.txt goes to \"" +
        withSystemSeparators("/srv/k") + "\" ([Kestrolan] Exportpfad)"}},
      {"the type written with the blanks of its section's name",
       "[Exporttyp]\r\nTyp=\" kestrolan \"\r\n[ Kestrolan ]\r\nExportpfad=/srv/k\r\n",
       {}},
      {"a directory for each type",
       "[Exporttyp]\r\nTyp=XPlan\r\n[Kestrolan]\r\nExportpfad=/k\r\n"
       "[XPlan]\r\nExportpfad=/x\r\n",
       {}},
      {"no directory anywhere", "[Exporttyp]\r\nTyp=XPlan\r\n[Kestrolan]\r\nExportpfad=\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    writeFileBytes(path_, c.konfig);
    // Comparing the whole list fixes the number of warnings and their order, which follows the
    // sections in the file.
    EXPECT_EQ(readExportSettings(systemPlatform()).warnings, c.warnings);
  }
}

// The switch is read as a number and compared with 1, so it is not a matter of zero or non-zero: 2
// and -1 leave it off, while other spellings of one, such as 01 or $1, turn it on.
TEST_F(SettingsFileTest, SummerTimeIsOnOnlyForTheNumberOne) {
  setProgramDir(dir_);
  struct Case {
    const char* label;
    std::optional<std::string> aktiv;  // nullopt: no such key
    bool on;
  };
  const Case cases[] = {
      {"1", "1", true},     {"01", "01", true},
      {"+1", "+1", true},   {"$1", "$1", true},
      {"2", "2", false},    {"-1", "-1", false},
      {"0", "0", false},    {"yes", "yes", false},
      {"empty", "", false}, {"missing key", std::nullopt, false},
  };
  for (const Case& c : cases) {
    // The lower-case section and upper-case key show that the name folding holds for this switch
    // as well.
    writeFileBytes(path_, "[sommerzeit]\r\n" + (c.aktiv ? "AKTIV=" + *c.aktiv + "\r\n" : ""));
    EXPECT_EQ(readExportSettings(systemPlatform()).summerTime, c.on) << c.label;
  }
}

// The error of opening passes through readExportSettings instead of ending in its fallbacks;
// otherwise an unreadable file would send the export to the program directory as if nothing had
// been configured.
TEST_F(SettingsFileTest, ReadExportSettingsRaisesForAnUnreadableKonfig) {
  setProgramDir(dir_);
  makeSocket(path_);
  EXPECT_EQ(errorText([] { readExportSettings(systemPlatform()); }),
            "Unable to open file \"" + dir_ + "/Konfig.ini\": No such device or address");
}

}  // namespace
}  // namespace punchvane
