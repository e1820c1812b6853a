// The Windows platform (windows_*.cpp) against the system: Windows' file semantics and texts, the
// export directory's lock, the German locale's formats and order, and the zone calendars. Runs
// under Wine with LANG=de_DE.UTF-8 (tests/windows/unit_tests_test.sh).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "export/regional_settings.h"
#include "platform/line_order_cases.h"
#include "platform/platform.h"
#include "platform/windows_zone_names.h"

namespace punchvane {
namespace {

// A fresh directory under the system's temporary directory, removed when the test ends.
class WindowsPlatformTest : public ::testing::Test {
 protected:
  WindowsPlatformTest() {
    static int counter = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("pv-platform-" + std::to_string(::GetCurrentProcessId()) + "-" +
            std::to_string(++counter));
    std::filesystem::create_directories(dir_);
  }
  ~WindowsPlatformTest() override { std::filesystem::remove_all(dir_); }

  std::string dir() const { return dir_.string(); }
  // By bytes: std::filesystem would carry the name through its own code page.
  std::string file(const std::string& name) const { return dir() + "\\" + name; }

  // Writes `bytes` as a new file through the platform.
  void write(const std::string& path, const std::string& bytes) {
    SystemError error = kNoError;
    auto out = platform_.createNewFile(path, NewFileMode{}, error);
    ASSERT_NE(out, nullptr) << platform_.errorText(error);
    ASSERT_EQ(out->append(bytes), kNoError);
    ASSERT_EQ(out->sync(), kNoError);
    ASSERT_EQ(out->close(), kNoError);
  }

  std::string read(const std::string& path) {
    SystemError error = kNoError;
    auto in = platform_.openForReading(path, error);
    if (in == nullptr) return "<" + platform_.errorText(error) + ">";
    std::string bytes;
    char buffer[64];
    for (size_t got = 0; in->read(buffer, sizeof buffer, got) == kNoError && got > 0;) {
      bytes.append(buffer, got);
    }
    return bytes;
  }

  Platform& platform_ = systemPlatform();
  std::filesystem::path dir_;
};

TEST_F(WindowsPlatformTest, NewFilesRenamesAndLinks) {
  write(file("a.txt"), "first\r\n");
  SystemError error = kNoError;
  EXPECT_EQ(platform_.createNewFile(file("a.txt"), NewFileMode{}, error), nullptr);
  EXPECT_TRUE(platform_.alreadyExists(error)) << error;

  write(file("b.txt"), "second\r\n");
  EXPECT_TRUE(
      platform_.alreadyExists(platform_.renameWithoutReplacing(file("b.txt"), file("a.txt"))));
  EXPECT_EQ(read(file("a.txt")), "first\r\n");
  EXPECT_EQ(platform_.renameFile(file("b.txt"), file("a.txt")), kNoError);
  EXPECT_EQ(read(file("a.txt")), "second\r\n");
  EXPECT_FALSE(platform_.fileExists(file("b.txt")));

  EXPECT_EQ(platform_.linkFile(file("a.txt"), file("c.txt")), kNoError);
  EXPECT_TRUE(platform_.alreadyExists(platform_.linkFile(file("a.txt"), file("c.txt"))));
  EXPECT_EQ(platform_.renameWithoutReplacing(file("c.txt"), file("d.txt")), kNoError);
  EXPECT_EQ(read(file("d.txt")), "second\r\n");

  EXPECT_EQ(platform_.deleteFile(file("d.txt")), kNoError);
  EXPECT_EQ(platform_.deleteFile(file("d.txt")), kNoError) << "a missing file counts as deleted";
  EXPECT_EQ(platform_.syncDirectory(dir()), kNoError);
  EXPECT_FALSE(platform_.fileExists(dir()));
}

// Names come back in UTF-8; a name in Windows-1252 bytes, as Konfig.ini holds it, names the same
// file (Wine's German locale has that code page).
TEST_F(WindowsPlatformTest, NamesInUtf8AndInTheAnsiCodePage) {
  write(file("B\xc3\xbcro.txt"), "x");
  EXPECT_TRUE(platform_.fileExists(file("B\xfcro.txt")));
  EXPECT_EQ(read(file("B\xfcro.txt")), "x");
  const std::vector<std::string> names = platform_.listDirectory(dir());
  EXPECT_NE(std::find(names.begin(), names.end(), "B\xc3\xbcro.txt"), names.end());
}

// Another program that holds a file without sharing it makes reading and replacing it fail, with
// the system's text for that.
TEST_F(WindowsPlatformTest, AFileHeldByAnotherProgram) {
  write(file("buchungen.txt"), "line\r\n");
  write(file("new.txt"), "new\r\n");
  const std::wstring path = (dir_ / "buchungen.txt").wstring();
  const HANDLE held = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  SystemError error = kNoError;
  EXPECT_EQ(platform_.openForReading(file("buchungen.txt"), error), nullptr);
  EXPECT_EQ(error, ERROR_SHARING_VIOLATION);
  EXPECT_NE(platform_.renameFile(file("new.txt"), file("buchungen.txt")), kNoError);
  ::CloseHandle(held);
  EXPECT_EQ(read(file("buchungen.txt")), "line\r\n");
}

// The system's wording, without the line end and the full stop: callers build sentences of it.
TEST_F(WindowsPlatformTest, ErrorTexts) {
  const SystemError errors[] = {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION,
                                WSAECONNREFUSED};
  for (const SystemError error : errors) {
    const std::string text = platform_.errorText(error);
    ASSERT_FALSE(text.empty()) << error;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << error << ": " << text;
    EXPECT_NE(text.back(), '.') << error << ": " << text;
  }
  EXPECT_EQ(platform_.errorText(0x2A2A2A2A), "Unknown error 707406378");
  SystemError error = kNoError;
  platform_.openForReading(file("missing.txt"), error);
  EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
}

TEST_F(WindowsPlatformTest, DirectoryLock) {
  EXPECT_EQ(platform_.directoryLock(file("no-such-dir")), nullptr);
  auto first = platform_.directoryLock(dir());
  auto second = platform_.directoryLock(dir());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(platform_.directoryLockHolder(dir()), "");
  EXPECT_EQ(first->tryLock(), DirectoryLock::Attempt::Taken);
  EXPECT_EQ(second->tryLock(), DirectoryLock::Attempt::Busy);
  EXPECT_EQ(platform_.directoryLockHolder(dir()), "punchvane_unit_tests, pid " +
                                                      std::to_string(platform_.processId()) +
                                                      ", on host " + platform_.hostName());
  first.reset();
  EXPECT_EQ(second->tryLock(), DirectoryLock::Attempt::Taken);
  second.reset();
  // The lock file goes with its last holder.
  for (const std::string& name : platform_.listDirectory(dir())) {
    EXPECT_TRUE(name == "." || name == "..") << name;
  }
}

// The user locale's short date and time pictures ("dd.MM.yyyy" on Windows in German, "d.M.yyyy"
// under Wine; "HH:mm:ss") come back as strftime formats that give the same settings.
TEST_F(WindowsPlatformTest, LocaleFormats) {
  char picture[80] = {};
  ASSERT_GT(::GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, picture, sizeof picture), 0);
  const auto formats = platform_.localeTimeFormats();
  ASSERT_TRUE(formats.has_value());
  EXPECT_EQ(formats->time, "%H:%M:%S");
  EXPECT_EQ(formats->twelveHourTime, "%I:%M:%S %p");
  const RegionalSettings regional = RegionalSettings::fromLocale(platform_);
  EXPECT_EQ(regional.shortDatePattern, picture) << formats->date;
  EXPECT_EQ(regional.timeSeparator, ':');
  EXPECT_TRUE(regional.hourLeadingZero);
}

// Windows' own order: letter case ignored, umlauts beside their base letter; sort keys agree.
TEST_F(WindowsPlatformTest, Collation) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int order;
  };
  const Case cases[] = {
      {u"abc", u"ABC", 0},          {u"apfel", u"Birne", -1}, {u"\u00e4pfel", u"Birne", -1},
      {u"Zebra", u"\u00e4pfel", 1}, {u"12", u"13", -1},       {u"13-01-01", u"13-01-02", -1},
  };
  for (const std::string locale : {"de_DE", ""}) {
    const auto collation = platform_.openCollation(locale);
    for (const Case& c : cases) {
      const auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
      EXPECT_EQ(sign(collation->compareUtf16(c.a, c.b)), c.order) << locale;
      EXPECT_EQ(sign(collation->sortKey(c.a).compare(collation->sortKey(c.b))), c.order) << locale;
    }
    EXPECT_EQ(collation->compareUtf8("Lines", "lines"), 0);
    EXPECT_LT(collation->compareUtf8("13-01-01 07:00", "13-01-01 08:00"), 0);
  }
}

// The lines of line_order_cases.h in Windows' own order: CompareStringA in the user's locale
// with NORM_IGNORECASE, asked of the system directly (LANG=de_DE.UTF-8 under Wine: German, code
// page 1252), each line against the next and against every other.
TEST_F(WindowsPlatformTest, LineOrderCasesInWindowsOrder) {
  std::vector<int> rank;
  for (const test::OrderedLine& entry : test::kLinesInOrder) {
    rank.push_back(rank.empty() ? 0 : rank.back() + (entry.equalsPrevious ? 0 : 1));
  }
  ASSERT_EQ(::GetACP(), 1252u);
  for (size_t i = 0; i < rank.size(); ++i) {
    const std::string_view a = test::kLinesInOrder[i].line;
    for (size_t j = 0; j < rank.size(); ++j) {
      const std::string_view b = test::kLinesInOrder[j].line;
      const int result =
          ::CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(),
                           static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()));
      ASSERT_NE(result, 0) << ::GetLastError();
      const int expected =
          rank[i] < rank[j] ? CSTR_LESS_THAN : (rank[i] > rank[j] ? CSTR_GREATER_THAN : CSTR_EQUAL);
      EXPECT_EQ(result, expected) << "\"" << a << "\" against \"" << b << "\"";
    }
  }
}

// Europe/Berlin in 2013: summer time from 31 March 03:00 (02:00 to 02:59 is skipped: not yet
// summer time) to 27 October 03:00 (02:00 to 02:59 repeats: read as summer time).
TEST_F(WindowsPlatformTest, ZoneCalendars) {
  const ZoneOpening berlin = platform_.openZoneCalendar("Europe/Berlin");
  ASSERT_NE(berlin.calendar, nullptr);
  struct Case {
    const char* label;
    int month, day, hour, minute;
    bool summer;
  };
  const Case cases[] = {
      {"winter", 1, 15, 12, 0, false},
      {"before the spring change", 3, 31, 1, 59, false},
      {"the skipped hour", 3, 31, 2, 30, false},
      {"after the spring change", 3, 31, 3, 0, true},
      {"summer", 7, 1, 12, 0, true},
      {"the repeated hour", 10, 27, 2, 30, true},
      {"after the autumn change", 10, 27, 3, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(berlin.calendar->inSummerTime(2013, c.month, c.day, c.hour, c.minute, 0), c.summer)
        << c.label;
  }
  // South of the equator the summer spans the turn of the year.
  const ZoneOpening sydney = platform_.openZoneCalendar("Australia/Sydney");
  ASSERT_NE(sydney.calendar, nullptr);
  EXPECT_TRUE(sydney.calendar->inSummerTime(2013, 1, 15, 12, 0, 0));
  EXPECT_FALSE(sydney.calendar->inSummerTime(2013, 7, 15, 12, 0, 0));
  const ZoneOpening utc = platform_.openZoneCalendar("UTC");
  ASSERT_NE(utc.calendar, nullptr);
  EXPECT_FALSE(utc.calendar->inSummerTime(2013, 7, 1, 12, 0, 0));
  EXPECT_EQ(platform_.openZoneCalendar("Mars/Olympus_Mons").failure,
            ZoneOpening::Failure::UnknownZone);
}

// Every zone name the Linux build takes reaches a Windows zone (windows_zone_names.h), as do the
// Windows zones' own names: seen on a winter and a summer day of 2013.
TEST_F(WindowsPlatformTest, ZoneNamesOfLinuxAndOfWindows) {
  struct Case {
    const char* name;
    bool winterIsSummerTime;
    bool summerIsSummerTime;
  };
  const Case cases[] = {
      {"Europe/Berlin", false, true},
      {"CET", false, true},              // not in CLDR's mapping: a zone of the same clock
      {"WET", false, true},              // the same
      {"Europe/Busingen", false, true},  // a link
      {"US/Eastern", false, true},       // an alias
      {"Etc/GMT-1", false, false},
      {"Australia/Sydney", true, false},
      {"W. Europe Standard Time", false, true},  // Windows' own name
      {"UTC", false, false},
  };
  for (const Case& c : cases) {
    const ZoneOpening zone = platform_.openZoneCalendar(c.name);
    ASSERT_NE(zone.calendar, nullptr) << c.name;
    EXPECT_EQ(zone.calendar->inSummerTime(2013, 1, 15, 12, 0, 0), c.winterIsSummerTime) << c.name;
    EXPECT_EQ(zone.calendar->inSummerTime(2013, 7, 1, 12, 0, 0), c.summerIsSummerTime) << c.name;
  }
  // Unknown: names of no zone, a tz name in other letter case, and Antarctica/Troll, which
  // Linux takes but whose clock (UTC+0 in winter, UTC+2 in summer) no Windows zone keeps.
  for (const char* name :
       {"Mars/Olympus_Mons", "europe/berlin", "Etc/Unknown", "Antarctica/Troll"}) {
    EXPECT_EQ(platform_.openZoneCalendar(name).failure, ZoneOpening::Failure::UnknownZone) << name;
  }
}

// Each Windows zone that the table of zone names maps to is in the system's zone data (the table
// comes from ICU on Linux, the zones from the system).
TEST_F(WindowsPlatformTest, EveryWindowsZoneOfTheTableIsTheSystems) {
  std::set<std::wstring> systemZones;
  DYNAMIC_TIME_ZONE_INFORMATION zone{};
  for (DWORD i = 0; ::EnumDynamicTimeZoneInformation(i, &zone) == ERROR_SUCCESS; ++i) {
    systemZones.insert(zone.TimeZoneKeyName);
  }
  std::set<std::string_view> tableZones;
  for (const WindowsZoneNames& zone : kWindowsZoneNames) tableZones.insert(zone.windowsName);
  for (const std::string_view name : tableZones) {
    EXPECT_EQ(systemZones.count(std::wstring(name.begin(), name.end())), 1u) << name;
  }
  EXPECT_GT(tableZones.size(), 100u);
}

// The service log's stream: written as it stands (no CR added), and told apart from other files.
TEST_F(WindowsPlatformTest, Streams) {
  const int log = ::_open(file("log.txt").c_str(), _O_WRONLY | _O_CREAT | _O_TEXT, 0644);
  const int again = ::_open(file("log.txt").c_str(), _O_RDONLY);
  const int other = ::_open(file("other.txt").c_str(), _O_WRONLY | _O_CREAT, 0644);
  ASSERT_TRUE(log >= 0 && again >= 0 && other >= 0);
  platform_.writeToStream(log, "one line\n");
  EXPECT_EQ(platform_.streamIdentity(log), platform_.streamIdentity(again));
  EXPECT_NE(platform_.streamIdentity(log), platform_.streamIdentity(other));
  EXPECT_NE(platform_.streamIdentity(log), std::nullopt);
  for (const int stream : {log, again, other}) ::_close(stream);
  EXPECT_EQ(read(file("log.txt")), "one line\n");
}

TEST_F(WindowsPlatformTest, ProcessAndHost) {
  EXPECT_EQ(platform_.processId(), static_cast<int64_t>(::GetCurrentProcessId()));
  EXPECT_TRUE(platform_.processRunning(platform_.processId()));
  EXPECT_FALSE(platform_.hostName().empty());
  const std::string exe = platform_.executablePath();
  EXPECT_NE(exe.find("punchvane_unit_tests.exe"), std::string::npos) << exe;
}

}  // namespace
}  // namespace punchvane
