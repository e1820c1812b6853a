// What the connection does for the old servers that attendance sites keep: an account whose
// password has the hash of MySQL before 4.1 is refused unless Datenbank.ini allows it (and then
// logged in, with a warning once per start), and the session speaks a character set that every
// server from MySQL 5.0 on knows, so the bytes of latin1 columns arrive unchanged.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "db/connection.h"
#include "db/connection_settings.h"
#include "support/program_folder.h"
#include "support/temp_dir.h"
#include "support/test_database.h"
#include "support/test_host.h"

namespace punchvane {
namespace {

using test::errorText;

// Only the owner may read and write the file, as a password in it asks for.
void keepPrivate(const std::string& path) {
  std::filesystem::permissions(
      path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}
using test::TempDir;
using test::TestDatabase;
using test::writeFileBytes;

constexpr const char* kOldUser = "pv_old";
constexpr const char* kOldPassword = "Alt-Kennwort-1999";
constexpr const char* kOldPasswordRefused =
    "MySQL50Connection1 : The database account's password is stored in the old format of MySQL "
    "before 4.1, whose hash is weak and easily cracked, so the login was refused. Give the account "
    "a new password on the server, or set AllowOldPasswords=1 in [Datenbank] of Datenbank.ini to "
    "accept it.";
constexpr const char* kOldPasswordWarning =
    "AllowOldPasswords=1 in [Datenbank] of Datenbank.ini lets Punchvane log in with a "
    "password in the old format of MySQL before 4.1, whose hash is weak and easily cracked; give "
    "the database account a new password and remove the setting.";

std::string firstValue(Connection& connection, const std::string& sql) {
  Result result = connection.select(sql);
  MYSQL_ROW row = mysql_fetch_row(result.get());
  const unsigned long* lengths = mysql_fetch_lengths(result.get());
  return std::string(row[0], lengths[0]);
}

// The harness's server with the account pv_old, identified via mysql_old_password. The server
// itself refuses such accounts while secure_auth is on (its default), as MySQL from 5.6 does;
// the old servers the account stands for have it off.
class OldServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TestDatabase& db = TestDatabase::instance();
    secureAuth_ = db.scalar("select @@global.secure_auth").value_or("1");
    const std::string hash = *db.scalar(std::string("select old_password('") + kOldPassword + "')");
    db.exec(std::string("set global secure_auth = 0; create user '") + kOldUser +
            "'@'127.0.0.1' identified via mysql_old_password using '" + hash +
            "'; grant select on icdat.* to '" + kOldUser +
            "'@'127.0.0.1'; grant update (sensorid) on icdat.checkinout to '" + kOldUser +
            "'@'127.0.0.1'");
  }
  static void TearDownTestSuite() {
    TestDatabase::instance().exec(std::string("drop user '") + kOldUser +
                                  "'@'127.0.0.1'; set global secure_auth = " + secureAuth_);
  }

  static ConnectionSettings oldAccount() {
    ConnectionSettings s = TestDatabase::instance().settings();
    s.userName = kOldUser;
    s.password = kOldPassword;
    return s;
  }

  static std::string secureAuth_;
};

std::string OldServerTest::secureAuth_;

TEST_F(OldServerTest, OldPasswordHashIsRefusedUnlessAllowed) {
  Connection refused(oldAccount(), systemPlatform(), systemConnectionProbes());
  EXPECT_EQ(errorText([&] { refused.connect(); }), kOldPasswordRefused);
  EXPECT_FALSE(refused.connected());

  ConnectionSettings allowed = oldAccount();
  allowed.allowOldPasswords = true;
  Connection connection(allowed, systemPlatform(), systemConnectionProbes());
  connection.connect();
  EXPECT_EQ(firstValue(connection, "select current_user()"), "pv_old@127.0.0.1");

  // Accounts with today's hashes log in as before, with or without the setting.
  for (const bool allow : {false, true}) {
    ConnectionSettings root = TestDatabase::instance().settings();
    root.allowOldPasswords = allow;
    Connection rootConnection(root, systemPlatform(), systemConnectionProbes());
    rootConnection.connect();
    EXPECT_EQ(firstValue(rootConnection, "select current_user()"), "root@127.0.0.1") << allow;
  }
}

TEST_F(OldServerTest, AllowOldPasswordsIsReadFromDatenbankIniAndWarnedAboutOnce) {
  struct Case {
    const char* label;
    const char* line;  // the key's line in [Datenbank]; empty: none
    bool allowed;
  };
  const Case cases[] = {
      {"missing", "", false},
      {"1", "AllowOldPasswords=1\r\n", true},
      {"blanks around 1", "AllowOldPasswords= 1\t\r\n", true},
      {"0", "AllowOldPasswords=0\r\n", false},
      {"yes", "AllowOldPasswords=yes\r\n", false},
      {"empty", "AllowOldPasswords=\r\n", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFileBytes(dir.file(kDatabaseSettingsFileName),
                   std::string("[Datenbank]\r\nHostName=127.0.0.1\r\n") + c.line);
    keepPrivate(dir.file(kDatabaseSettingsFileName));
    std::string warnings;
    const ConnectionSettings settings =
        readConnectionSettings(dir.str(), systemPlatform(), systemConnectionProbes(),
                               [&](const std::string& text) { warnings += text + "\n"; });
    EXPECT_EQ(settings.allowOldPasswords, c.allowed) << c.label;
    EXPECT_EQ(warnings, c.allowed ? std::string(kOldPasswordWarning) + "\n" : "") << c.label;
  }
}

TEST_F(OldServerTest, OnceLogsInWithTheOldPasswordWhenAllowedAndWarnsOnce) {
  TestDatabase::instance().reset();
  TempDir dir;
  writeFileBytes(dir.file("Konfig.ini"), "[Exporttyp]\r\nTyp=Kestrolan\r\n");
  const std::string database = test::datenbankIniBytes(
      {.port = TestDatabase::instance().port(), .userName = kOldUser, .password = kOldPassword});
  const std::string command = std::string(PUNCHVANED_EXECUTABLE) + " --once --dir " + dir.str();

  writeFileBytes(dir.file(kDatabaseSettingsFileName), database);
  keepPrivate(dir.file(kDatabaseSettingsFileName));
  const test::CommandResult refused = test::runCommand(command);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, kOldPasswordRefused + test::outputLineEnd());

  writeFileBytes(dir.file(kDatabaseSettingsFileName), database + "AllowOldPasswords=1\r\n");
  const test::CommandResult allowed = test::runCommand(command);
  EXPECT_EQ(allowed.exitCode, 0) << allowed.err;
  EXPECT_EQ(allowed.err, std::string("Warning: ") + kOldPasswordWarning + test::outputLineEnd());
  EXPECT_EQ(allowed.out, "lines written: 0, rows exported: 0, rows failed: 0, export file: " +
                             pathInDir(dir.str(), "buchungen.txt") + test::outputLineEnd());
}

TEST(ConnectionCharacterSetTest, SessionSpeaksLatin1AndLatin1BytesArriveUnchanged) {
  TestDatabase& db = TestDatabase::instance();
  db.reset();
  db.addEmployee(1, "1234");
  // "Jörg Weiß" in latin1, stored as its bytes.
  db.exec("update userinfo set Name = unhex('4AF6726720576569DF') where userid = 1");

  Connection connection(db.settings(), systemPlatform(), systemConnectionProbes());
  connection.connect();
  EXPECT_EQ(firstValue(connection,
                       "select concat_ws(' ', @@character_set_client, "
                       "@@character_set_connection, @@character_set_results)"),
            "latin1 latin1 latin1");
  EXPECT_EQ(*db.scalar("select character_set_name from information_schema.columns where "
                       "table_schema = 'icdat' and table_name = 'userinfo' and column_name = "
                       "'Name'"),
            "latin1");
  EXPECT_EQ(firstValue(connection, "select Name from userinfo where userid = 1"),
            "J\xF6rg Wei\xDF");
}

}  // namespace
}  // namespace punchvane
