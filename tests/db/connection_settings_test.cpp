// The deployment settings of the connection, read from Datenbank.ini, the warnings about a
// password that other users can read and about secrets sent in the clear, and the SslMode values.
// (No server needed.)

#include "db/connection_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>
#include <string>

#include "support/temp_dir.h"

namespace punchvane {
namespace {

using test::ScopedEnvironment;
using test::TempDir;
using test::writeFileBytes;

// The password appears in the text too, so a failed comparison prints it; the tests use made-up
// ones.
std::string describe(const ConnectionSettings& s) {
  return "host=" + s.hostName + " port=" + s.port + " user=" + s.userName +
         " password=" + s.password + " database=" + s.databaseName;
}

// The TLS and password file settings stand apart from describe, so tests of the basic keys need
// not spell them out. The mode is shown as the text that was read, not as the SslMode it parses
// to.
std::string describeSecurity(const ConnectionSettings& s) {
  return "mode=" + s.sslMode + " ca=" + s.sslCa + " cert=" + s.sslCert + " key=" + s.sslKey +
         " passwordFile=" + s.passwordFile;
}

// Holds a fresh folder for each test. Its read covers the tests where the file can be read; tests
// of a missing or refused file call readConnectionSettings themselves.
class ConnectionSettingsTest : public ::testing::Test {
 protected:
  // Writes Datenbank.ini with `content` and `mode`, reads it back and returns the settings and
  // what went to standard error.
  ConnectionSettings read(const std::string& content, mode_t mode, std::string* errors = nullptr) {
    // Written first, then given its mode: chmod needs the file to exist and is not subject to the
    // umask. The modes used here keep the owner's write bit, so the next case of a loop can write
    // the file again.
    writeFileBytes(dir_.file(kDatabaseSettingsFileName), content);
    ::chmod(dir_.file(kDatabaseSettingsFileName).c_str(), mode);
    ::testing::internal::CaptureStderr();
    // Only this call runs under the capture, so the text below is what the reader itself wrote to
    // standard error.
    const ConnectionSettings settings =
        readConnectionSettings(dir_.str(), systemPlatform(), systemConnectionProbes());
    const std::string written = ::testing::internal::GetCapturedStderr();
    // Replaces what the caller's string held, so one string can serve several reads without old
    // warnings piling up.
    if (errors != nullptr) *errors = written;
    return settings;
  }

  TempDir dir_;
};

// The fixture's read would create the file, so the reader is called directly on the empty folder.
TEST_F(ConnectionSettingsTest, MissingFileGivesTheDefaults) {
  const ConnectionSettings settings =
      readConnectionSettings(dir_.str(), systemPlatform(), systemConnectionProbes());
  EXPECT_EQ(describe(settings), "host=127.0.0.1 port=3306 user=root password= database=icdat");
}

// None of the values is a default, so a key that is not read shows up. "Geheim 1" loses its quotes
// and keeps its blank.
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
  // "[Datenbanken]" only begins like the right section, so its port is not taken and 3306 stays.
  // An empty UserName replaces the default "root", unlike a missing one; a port of "abc" is handed
  // on as text.
  const Case cases[] = {
      {"only the port", "[Datenbank]\nport=3310\n",
       "host=127.0.0.1 port=3310 user=root password= database=icdat"},
      {"other section", "[Datenbanken]\nPort=3310\n",
       "host=127.0.0.1 port=3306 user=root password= database=icdat"},
      {"empty file", "", "host=127.0.0.1 port=3306 user=root password= database=icdat"},
      {"empty value", "[DATENBANK]\nUserName=\nPort=abc\n",
       "host=127.0.0.1 port=abc user= password= database=icdat"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(read(c.content, 0600)), c.expected) << c.label;
}

// An empty name is refused by its own check, while a NUL byte refuses the file as a whole, so the
// two give different texts. A blank or a backtick in the name is allowed and arrives unchanged.
TEST_F(ConnectionSettingsTest, DatabaseNameNoServerCanHaveIsRefused) {
  using namespace std::string_literals;
  const std::string empty =
      "DatabaseName in [Datenbank] of Datenbank.ini is empty; set it to the name of the attendance "
      "database.";
  // A NUL byte anywhere refuses the whole file before any value is read.
  const std::string withNul = "Settings file \"" + dir_.file(kDatabaseSettingsFileName) +
                              "\" is saved as UTF-16 (or holds NUL bytes); save it as ANSI "
                              "(Windows-1252) or UTF-8";
  struct Case {
    const char* label;
    std::string content;
    std::string expected;  // the refusal, or the settings read
  };
  // The s suffix keeps the bytes after \0. Without it the literal would end at the NUL, and
  // "icdat\0werk2" would be written as the acceptable name "icdat". Quotes are stripped before the
  // check for emptiness, so "" counts as empty.
  const Case cases[] = {
      {"empty", "[Datenbank]\r\nDatabaseName=\r\n", empty},
      {"empty in quotes", "[Datenbank]\r\nDatabaseName=\"\"\r\n", empty},
      {"a NUL byte inside", "[Datenbank]\r\nDatabaseName=icdat\0werk2\r\n"s, withNul},
      {"only a NUL byte", "[Datenbank]\r\nDatabaseName=\0\r\n"s, withNul},
      {"a name to quote", "[Datenbank]\r\nDatabaseName=zeit daten`2\r\n",
       "host=127.0.0.1 port=3306 user=root password= database=zeit daten`2"},
  };
  for (const Case& c : cases) {
    // The fixture's read is not used here: an exception thrown inside it would skip
    // GetCapturedStderr and leave the capture running into the next case.
    writeFileBytes(dir_.file(kDatabaseSettingsFileName), c.content);
    std::string outcome;
    try {
      // The outcome is either the settings or the text of the refusal, so one comparison also
      // catches a file accepted or refused against expectation. An exception of another type is
      // not caught here and fails the test.
      outcome =
          describe(readConnectionSettings(dir_.str(), systemPlatform(), systemConnectionProbes()));
    } catch (const std::runtime_error& e) {
      outcome = e.what();
    }
    EXPECT_EQ(outcome, c.expected) << c.label;
  }
}

TEST_F(ConnectionSettingsTest, WarnsWhenOthersMayReadThePassword) {
  const std::string withPassword = "[Datenbank]\nPassword=Geheim-4711\n";
  struct Case {
    const char* label;
    std::string content;
    mode_t mode;
    bool warns;
  };
  // Group and others are tested apart, since either read bit alone must bring the warning. The
  // last file is open to everyone but has no password to protect.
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
    // The settings are not needed here; the case is decided by what was written to standard error.
    std::string errors;
    read(c.content, c.mode, &errors);
    EXPECT_EQ(errors, c.warns ? warning : "") << c.label;
  }
}

// Relative paths are resolved while the settings are read, so later code gets complete ones. None
// of the files named here exists in the folder, and the paths are still returned.
TEST_F(ConnectionSettingsTest, ReadsTheTlsAndPasswordFileKeys) {
  const std::string keys =
      "[Datenbank]\nSslMode=Verify\nSslCa=/etc/ssl/icdat-ca.pem\nSslCert=tls/client.pem\n"
      "SslKey=tls/client.key\nPasswordFile=dbpassword\n";
  const std::string dir = dir_.str();
  struct Case {
    const char* label;
    std::string content;
    std::optional<std::string> credentialsDirectory;
    std::string expected;
  };
  // The credentials directory moves only the password file: "dbpassword" becomes
  // /run/credentials/punchvaned.service/dbpassword, while "tls/client.pem" still starts from the
  // program's folder. Absolute paths such as the CA's stay as they are in either case.
  const Case cases[] = {
      {"defaults", "[Datenbank]\nHostName=db\n", std::nullopt,
       "mode=off ca= cert= key= passwordFile="},
      {"relative paths from the program directory", keys, std::nullopt,
       "mode=Verify ca=/etc/ssl/icdat-ca.pem cert=" + dir + "/tls/client.pem key=" + dir +
           "/tls/client.key passwordFile=" + dir + "/dbpassword"},
      {"a service's credentials directory", keys, "/run/credentials/punchvaned.service",
       "mode=Verify ca=/etc/ssl/icdat-ca.pem cert=" + dir + "/tls/client.pem key=" + dir +
           "/tls/client.key passwordFile=/run/credentials/punchvaned.service/dbpassword"},
      {"an empty credentials directory counts as none", keys, "",
       "mode=Verify ca=/etc/ssl/icdat-ca.pem cert=" + dir + "/tls/client.pem key=" + dir +
           "/tls/client.key passwordFile=" + dir + "/dbpassword"},
      {"an absolute password file stays", "[Datenbank]\nPasswordFile=/etc/punchvane/dbpassword\n",
       "/run/credentials/punchvaned.service",
       "mode=off ca= cert= key= passwordFile=/etc/punchvane/dbpassword"},
  };
  for (const Case& c : cases) {
    // Has to stand before the read, which takes the variable into account when it completes the
    // path, and lasts until the end of the iteration.
    ScopedEnvironment credentials("CREDENTIALS_DIRECTORY", c.credentialsDirectory);
    EXPECT_EQ(describeSecurity(read(c.content, 0600)), c.expected) << c.label;
  }
}

TEST_F(ConnectionSettingsTest, SslModeTakesOffRequiredOrVerify) {
  struct Case {
    const char* text;
    std::optional<SslMode> mode;
  };
  // Case and surrounding blanks or tabs are ignored, but a blank inside or any extra character
  // makes the value unknown, which gives nullopt rather than a fallback to Off. The last literal
  // is split because a hex escape takes in every hex digit that follows: in one piece, "\xb6ff"
  // would be a single escape too large for a char.
  const Case cases[] = {
      {"off", SslMode::Off},
      {"required", SslMode::Required},
      {"verify", SslMode::Verify},
      {"VERIFY", SslMode::Verify},
      {" Required\t", SslMode::Required},
      {"", std::nullopt},
      {"on", std::nullopt},
      {"verify-full", std::nullopt},
      {"ver ify", std::nullopt},
      {"off;", std::nullopt},
      {"\xc3\xb6"
       "ff",
       std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseSslMode(c.text), c.mode) << "\"" << c.text << "\"";
}

TEST_F(ConnectionSettingsTest, ClearTextWarningIsDecidedFromTheSettingsAlone) {
  struct Case {
    const char* hostName;
    const char* sslMode;
    bool warns;
  };
  // The warning needs both an SslMode that parses to Off, as " OFF " does, and a host not known to
  // be local. Local are loopback addresses, the name localhost in any case, an empty host and a
  // socket path. "127.1" is not an address to the probe, so it counts as an ordinary name and
  // warns.
  const Case cases[] = {
      {"127.0.0.1", "off", false},
      {"127.45.6.7", "off", false},
      {"::1", "off", false},
      {"::ffff:127.0.0.1", "off", false},
      {"localhost", "off", false},
      {"LocalHost", "off", false},
      {"", "off", false},  // the client library's local socket
      {"/run/mysqld/mysqld.sock", "off", false},
      {"db.example", "off", true},
      {"192.0.2.10", "off", true},
      {"2001:db8::5", "off", true},
      {"128.0.0.1", "off", true},
      {"localhost.localdomain", "off", true},  // a name: nothing is looked up
      {"127.1", "off", true},                  // shorthand is not taken for loopback
      {"db.example", " OFF ", true},
      {"db.example", "required", false},
      {"db.example", "verify", false},
      {"db.example", "on", false},  // refused at connect: nothing travels
  };
  for (const Case& c : cases) {
    // Built by hand for each case, so no file and no earlier case has a part in the decision.
    ConnectionSettings settings;
    settings.hostName = c.hostName;
    settings.sslMode = c.sslMode;
    EXPECT_EQ(clearTextWarning(settings, systemConnectionProbes()).has_value(), c.warns)
        << "host \"" << c.hostName << "\", SslMode \"" << c.sslMode << "\"";
  }
}

// Both warnings are expected in one string, which also fixes their order: first the readable
// password file, then the unencrypted connection.
TEST_F(ConnectionSettingsTest, WarnsOnStandardErrorAboutClearTextAndAReadablePasswordFile) {
  // The variable is removed so that the relative PasswordFile leads to the test's own folder,
  // whatever the environment of the test run holds.
  ScopedEnvironment credentials("CREDENTIALS_DIRECTORY", std::nullopt);
  writeFileBytes(dir_.file("dbpassword"), "Geheim-4711\n");
  ::chmod(dir_.file("dbpassword").c_str(), 0644);
  std::string errors;
  // Datenbank.ini itself is at 0644 but holds only the path of the password, so it draws no
  // warning; the mode of the password file counts.
  read("[Datenbank]\nHostName=db.example\nPasswordFile=dbpassword\n", 0644, &errors);
  EXPECT_EQ(errors, "Warning: \"" + dir_.file("dbpassword") +
                        "\" holds the database password and other users may read it; restrict it "
                        "to its owner (chmod 600).\n"
                        "Warning: the database password and the bookings cross the network to "
                        "\"db.example\" unencrypted (SslMode is off); set SslMode=verify, or "
                        "required, in [Datenbank] of Datenbank.ini to encrypt them.\n");

  ::chmod(dir_.file("dbpassword").c_str(), 0600);
  // Both causes are gone now: the password file belongs to its owner alone and SslMode is verify.
  // Datenbank.ini keeps 0644, which shows again that its own mode does not matter without a
  // Password key.
  read("[Datenbank]\nHostName=db.example\nSslMode=verify\nPasswordFile=dbpassword\n", 0644,
       &errors);
  EXPECT_EQ(errors, "");
}

}  // namespace
}  // namespace punchvane
