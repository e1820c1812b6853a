// The deployment settings of the connection, read from Datenbank.ini, and the warning about a
// password that other users can read. (No server needed; they belong with the database code.)

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "db/connection_settings.h"
#include "support/temp_dir.h"

namespace punchvane {
namespace {

using test::TempDir;
using test::writeFileBytes;

// Puts the five settings in one line, so a single comparison covers them and a failure shows the
// whole set.
std::string describe(const ConnectionSettings& s) {
  return "host=" + s.hostName + " port=" + s.port + " user=" + s.userName +
         " password=" + s.password + " database=" + s.databaseName;
}

// GoogleTest builds a new fixture for each test, so each starts with its own folder and no
// Datenbank.ini from another test.
class ConnectionSettingsTest : public ::testing::Test {
 protected:
  // Writes Datenbank.ini with `content` and `mode`, reads it back and returns the settings and
  // what went to standard error.
  ConnectionSettings read(const std::string& content, mode_t mode, std::string* errors = nullptr) {
    // The file is written before its mode is set: chmod needs an existing file, and it sets the
    // mode exactly, whatever the umask made of it at creation.
    writeFileBytes(dir_.file(kDatabaseSettingsFileName), content);
    ::chmod(dir_.file(kDatabaseSettingsFileName).c_str(), mode);
    ::testing::internal::CaptureStderr();
    // The capture encloses just this call, so the text collected is what reading the settings
    // wrote.
    const ConnectionSettings settings = readConnectionSettings(dir_.str());
    const std::string written = ::testing::internal::GetCapturedStderr();
    // Without a string to fill, the captured text is dropped and the test sees the settings alone.
    if (errors != nullptr) *errors = written;
    return settings;
  }

  TempDir dir_;
};

// Calls the reader directly, because the fixture's read would create the file whose absence is
// tested.
TEST_F(ConnectionSettingsTest, MissingFileGivesTheDefaults) {
  const ConnectionSettings settings = readConnectionSettings(dir_.str());
  EXPECT_EQ(describe(settings), "host=127.0.0.1 port=3306 user=root password= database=icdat");
}

// Every value differs from its default, so a key that was skipped would show. The quotes around
// the password are removed and its inner blank stays; the CR of each line end does not reach the
// value.
TEST_F(ConnectionSettingsTest, ReadsEveryKeyOfSectionDatenbank) {
  const ConnectionSettings settings = read(
      "[Datenbank]\r\nHostName=db.example\r\nPort=3307\r\nUserName=zeit\r\n"
      "Password=\"Geheim 1\"\r\nDatabaseName=icdat2\r\n",
      0600);
  EXPECT_EQ(describe(settings),
            "host=db.example port=3307 user=zeit password=Geheim 1 database=icdat2");
}

TEST_F(ConnectionSettingsTest, MissingKeysKeepTheirDefaults) {
  struct Case {
    const char* label;
    const char* content;
    const char* expected;
  };
  // Section and key names match in any case ("[DATENBANK]", "port"), but only as a whole:
  // "[Datenbanken]" is another section and its port is ignored. A key with an empty value is not a
  // missing key, so it replaces the default with nothing. The port stays text and "abc" passes
  // through unchecked.
  const Case cases[] = {
      {"only the port", "[Datenbank]\nport=3310\n",
       "host=127.0.0.1 port=3310 user=root password= database=icdat"},
      {"other section", "[Datenbanken]\nPort=3310\n",
       "host=127.0.0.1 port=3306 user=root password= database=icdat"},
      {"empty file", "", "host=127.0.0.1 port=3306 user=root password= database=icdat"},
      {"empty value", "[DATENBANK]\nDatabaseName=\nPort=abc\n",
       "host=127.0.0.1 port=abc user=root password= database="},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(read(c.content, 0600)), c.expected) << c.label;
}

TEST_F(ConnectionSettingsTest, WarnsWhenOthersMayReadThePassword) {
  const std::string withPassword = "[Datenbank]\nPassword=Geheim-4711\n";
  struct Case {
    const char* label;
    std::string content;
    mode_t mode;
    bool warns;
  };
  // One read bit beyond the owner's is enough: 0640 gives it to the group, 0604 to others. A file
  // at 0644 stays silent as long as it holds no password.
  const Case cases[] = {
      {"owner only", withPassword, 0600, false},
      {"group may read", withPassword, 0640, true},
      {"others may read", withPassword, 0604, true},
      {"no password", "[Datenbank]\nUserName=zeit\n", 0644, false},
  };
  const std::string warning = "Warning: \"" + dir_.file(kDatabaseSettingsFileName) +
                              "\" holds the database password and other users may read it; "
                              "restrict it to its owner (chmod 600).\n";
  for (const Case& c : cases) {
    // Compared as a whole, so a second warning or a missing line end fails the case too.
    std::string errors;
    read(c.content, c.mode, &errors);
    EXPECT_EQ(errors, c.warns ? warning : "") << c.label;
  }
}

}  // namespace
}  // namespace punchvane
