// The connection against the real server: connect failures and their texts, the port setting,
// statement failures, escaping, and a fresh connect after the connection was lost.

#include <gtest/gtest.h>

#include <string>

#include "db/attendance_database.h"
#include "db/connection.h"
#include "support/temp_dir.h"
#include "support/test_database.h"
#include "support/test_host.h"

namespace punchvane {
namespace {

using test::closedPort;
using test::connectionRefusedReason;
using test::errorText;
using test::TestDatabase;

// Exercises Connection, and AttendanceDatabase on top of it, against a real MySQL server that some
// tests stop and start again. A Connection opens its session at connect() or at the first
// statement, reports failures as raised texts that begin with the connection's name, and after a
// lost session connects anew at the next use. The tests change a copy of the working settings or
// disturb the server, then compare the text caught by errorText() and the state given by
// connected(). SetUp resets the shared database for each test.
class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override { db().reset(); }
  static TestDatabase& db() { return TestDatabase::instance(); }

  // The server's own id of the connection's session.
  static std::string sessionId(Connection& connection) {
    // The select opens a session if there is none, so this also serves to reconnect. The id is
    // copied into the returned string before the result that holds the row is freed.
    Result result = connection.select("select connection_id()");
    return mysql_fetch_row(result.get())[0];
  }
};

TEST_F(ConnectionTest, ConnectsAndSelectsTheDatabase) {
  Connection connection(db().settings(), systemPlatform(), systemConnectionProbes());
  // The constructor only takes the settings; no session exists until connect() or a first
  // statement.
  EXPECT_FALSE(connection.connected());
  connection.connect();
  EXPECT_TRUE(connection.connected());
  Result result = connection.select("select database()");
  EXPECT_STREQ(mysql_fetch_row(result.get())[0], "icdat");
}

TEST_F(ConnectionTest, ConnectFailuresCarryTheConnectionName) {
  struct Case {
    const char* label;
    // A plain function pointer suffices because the lambdas capture nothing.
    void (*change)(ConnectionSettings&);
    std::string expected;
  };
  // A lambda may use a static variable without capturing it; a captured local would keep it from
  // converting to the function pointer in Case.
  static std::string nobodyListens = closedPort();
  const Case cases[] = {
      {"no server on the port", [](ConnectionSettings& s) { s.port = nobodyListens; },
       "MySQL50Connection1 : Server connect failed. (127.0.0.1:" + nobodyListens + ": " +
           connectionRefusedReason() + ")"},
      {"login refused", [](ConnectionSettings& s) { s.userName = "nobody"; },
       "MySQL50Connection1 : Access denied for user 'nobody'@'127.0.0.1' (using password: NO)"},
      {"login refused, the password reads like the user name",
       [](ConnectionSettings& s) {
         s.userName = "nobody";
         // The server's refusal names the user, and here that name is also the password. The
         // expected text therefore ends after host and port, without the server's reason.
         s.password = "nobody";
       },
       "MySQL50Connection1 : Server connect failed. (127.0.0.1:" + std::to_string(db().port()) +
           ")"},
      {"empty DatabaseName", [](ConnectionSettings& s) { s.databaseName = ""; },
       "MySQL50Connection1 : Database connect string (DatabaseName) not filled in!"},
      {"unknown database", [](ConnectionSettings& s) { s.databaseName = "nosuchdb"; },
       "MySQL50Connection1 : failed to select database: Unknown database 'nosuchdb'"},
  };
  for (const Case& c : cases) {
    // Each case changes a fresh copy, so one fault does not carry over into the next.
    ConnectionSettings settings = db().settings();
    c.change(settings);
    Connection connection(settings, systemPlatform(), systemConnectionProbes());
    EXPECT_EQ(errorText([&] { connection.connect(); }), c.expected) << c.label;
    // This covers the unknown database too: there the login succeeds and only the selection fails,
    // yet the connection must not count as open.
    EXPECT_FALSE(connection.connected()) << c.label;
  }
}

TEST_F(ConnectionTest, HostNameThatIsAPathConnectsThroughThatSocket) {
  ConnectionSettings settings = db().settings();
  settings.hostName = db().sandboxDir() + "/mysqld.sock";
  // The socket path leaves the port without use. 0 is the lowest value the setting accepts.
  settings.port = "0";
  Connection connection(settings, systemPlatform(), systemConnectionProbes());
  Result result = connection.select("select user()");
  // The server reports a client on the socket as localhost, which shows that the connection did
  // not go over TCP.
  EXPECT_STREQ(mysql_fetch_row(result.get())[0], "root@localhost");
}

TEST_F(ConnectionTest, PortSettingMustBeANumberFrom0To65535) {
  struct Case {
    const char* port;
    bool valid;
  };
  // 65535 and 65536 lie on either side of the upper limit, and 99999999999 exceeds 32 bits, so it
  // must be refused and not wrap into the range. Leading zeros are allowed, while a leading blank
  // or trailing letters are not.
  const Case cases[] = {
      {"83306", false}, {"65536", false}, {"-1", false},     {"abc", false},
      {"", false},      {"12a", false},   {" 3306", false},  {"99999999999", false},
      {"65535", true},  {"1", true},      {"0003306", true},
  };
  for (const Case& c : cases) {
    ConnectionSettings settings = db().settings();
    settings.port = c.port;
    settings.hostName = "127.0.0.2";  // no server there: a valid port fails at the connect call
    Connection connection(settings, systemPlatform(), systemConnectionProbes());
    // std::stoi runs only for the valid ports, as the conditional evaluates one branch; on "abc"
    // it would throw. It also drops the zeros, so "0003306" is expected as 3306 in the text.
    const std::string expected =
        c.valid ? "MySQL50Connection1 : Server connect failed. (127.0.0.2:" +
                      std::to_string(std::stoi(c.port)) + ": " + connectionRefusedReason() + ")"
                : "MySQL50Connection1 : Invalid Port setting \"" + std::string(c.port) +
                      "\": expected a number from 0 to 65535.";
    EXPECT_EQ(errorText([&] { connection.connect(); }), expected) << "port \"" << c.port << "\"";
  }
}

TEST_F(ConnectionTest, PasswordNeverAppearsInAFailureText) {
  // "if not exists" lets the statement succeed when the account is still there from an earlier
  // run.
  db().exec(
      "create user if not exists 'pv_user'@'127.0.0.1' identified by 'Geheim-4711';"
      "grant all on icdat.* to 'pv_user'@'127.0.0.1'");
  ConnectionSettings settings = db().settings();
  settings.userName = "pv_user";

  settings.password = "Falsch-0815";
  Connection wrongPassword(settings, systemPlatform(), systemConnectionProbes());
  const std::string refused = errorText([&] { wrongPassword.connect(); });
  EXPECT_EQ(refused,
            "MySQL50Connection1 : Access denied for user 'pv_user'@'127.0.0.1' (using password: "
            "YES)");
  EXPECT_EQ(refused.find("Falsch"), std::string::npos);

  settings.password = "Geheim-4711";
  // The account has rights on icdat alone, so the login succeeds and the failure comes from
  // selecting the database.
  settings.databaseName = "mysql";
  Connection noRights(settings, systemPlatform(), systemConnectionProbes());
  const std::string denied = errorText([&] { noRights.connect(); });
  EXPECT_EQ(denied,
            "MySQL50Connection1 : failed to select database: Access denied for user "
            "'pv_user'@'127.0.0.1' to database 'mysql'");
  EXPECT_EQ(denied.find("Geheim"), std::string::npos);

  // A wrong password that reads like a part of the server's reason (here the user's name): the
  // plain text stands instead of the reason, which would show it.
  settings.databaseName = "icdat";
  settings.password = "pv_user";
  Connection lookalike(settings, systemPlatform(), systemConnectionProbes());
  EXPECT_EQ(errorText([&] { lookalike.connect(); }),
            "MySQL50Connection1 : Server connect failed. (127.0.0.1:" + settings.port + ")");
}

TEST_F(ConnectionTest, StatementFailureTextIsTheClientError) {
  Connection connection(db().settings(), systemPlatform(), systemConnectionProbes());
  EXPECT_EQ(errorText([&] { connection.select("select * from icdat.nosuchtable"); }),
            "MySQL50Connection1 : Error executing query: Table 'icdat.nosuchtable' doesn't exist");
  // The table is named without a database here, so the same text as above also shows that icdat is
  // the selected one.
  EXPECT_EQ(errorText([&] { connection.execute("update nosuchtable set a = 1"); }),
            "MySQL50Connection1 : Error executing query: Table 'icdat.nosuchtable' doesn't exist");
  // A statement the server rejects leaves the session open, unlike a lost connection.
  EXPECT_TRUE(connection.connected());
}

TEST_F(ConnectionTest, ExecuteReportsAffectedRowsAndAnUnmatchedUpdateIsNoFailure) {
  db().addEmployee(1, "100");
  const int first = db().addBooking(1, "2013-01-01 08:00:00", "0");
  db().addBooking(1, "2013-01-01 09:00:00", "0");
  Connection connection(db().settings(), systemPlatform(), systemConnectionProbes());
  // MySQL by default counts the rows an update changes, not those it matches, so the updates here
  // set values that the rows do not hold yet.
  EXPECT_EQ(connection.execute("update checkinout set sensorid = '5'"), 2u);
  EXPECT_EQ(connection.execute("update checkinout set sensorid = '7' where id = " +
                               std::to_string(first)),
            1u);
  EXPECT_EQ(connection.execute("update checkinout set sensorid = '9' where id = 12345"), 0u);
}

TEST_F(ConnectionTest, QuoteEscapesForTheConnection) {
  Connection connection(db().settings(), systemPlatform(), systemConnectionProbes());
  // The explicit length carries the text past the zero byte, at which a string built from the bare
  // literal would end.
  const std::string text = std::string("it's a \"test\" \\ with\nnew line and \0 zero", 37);
  EXPECT_EQ(connection.quote("O'Brien"), "'O\\'Brien'");
  EXPECT_EQ(connection.quote(""), "''");
  Result result = connection.select("select " + connection.quote(text));
  MYSQL_ROW row = mysql_fetch_row(result.get());
  // The length comes from the result for the same reason: read as a C string, the value would stop
  // at the zero byte.
  EXPECT_EQ(std::string(row[0], mysql_fetch_lengths(result.get())[0]), text);
}

TEST_F(ConnectionTest, LostConnectionConnectsAfreshOnNextUse) {
  Connection connection(db().settings(), systemPlatform(), systemConnectionProbes());
  const std::string before = sessionId(connection);
  // The kill is sent over the test database's own session, so the connection under test learns of
  // its loss only at its next statement.
  db().exec("kill " + before);

  const std::string failure = errorText([&] { connection.select("select 1"); });
  // Only the beginning is compared, as the rest is the client library's own wording for the loss.
  EXPECT_EQ(failure.rfind("MySQL50Connection1 : Error executing query: ", 0), 0u) << failure;
  EXPECT_FALSE(connection.connected());

  // The failed statement was not repeated by itself; this next use opens a session with a new id.
  EXPECT_NE(sessionId(connection), before);
  EXPECT_TRUE(connection.connected());
}

TEST_F(ConnectionTest, PendingRowsAreReadAgainAfterTheServerWasRestarted) {
  db().addEmployee(1, "100");
  db().addBooking(1, "2013-01-01 08:00:00", "0");
  AttendanceDatabase database(db().settings(), systemPlatform(), systemConnectionProbes());
  // This first read opens the session that the stopped server will take down.
  database.fetchPendingRows(AttendanceDatabase::PendingScope::All, nullptr);

  db().stopServer();
  // A separate, new Connection shows that the server is really gone, without touching the session
  // the test is about.
  EXPECT_EQ(errorText([&] {
              Connection(db().settings(), systemPlatform(), systemConnectionProbes()).connect();
            }),
            "MySQL50Connection1 : Server connect failed. (127.0.0.1:" +
                std::to_string(db().port()) + ": " + connectionRefusedReason() + ")");
  db().startServer();

  // The old session died with the server: the fetch that meets it fails with the client's
  // text, and the one after it connects afresh.
  const std::string failure =
      errorText([&] { database.fetchPendingRows(AttendanceDatabase::PendingScope::All, nullptr); });
  EXPECT_EQ(failure.rfind("MySQL50Connection1 : Error executing query: ", 0), 0u) << failure;
  EXPECT_FALSE(database.connected());

  const FetchedRows rows = database.fetchPendingRows(AttendanceDatabase::PendingScope::All, nullptr);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.value(0, rows.fieldIndex("badgenumber")), "100");
}

TEST_F(ConnectionTest, PendingRowsAreReadAgainAfterTheServerCrashed) {
  db().addEmployee(1, "100");
  db().addBooking(1, "2013-01-01 08:00:00", "0");
  AttendanceDatabase database(db().settings(), systemPlatform(), systemConnectionProbes());
  database.fetchPendingRows(AttendanceDatabase::PendingScope::All, nullptr);

  // The hard stop stands for a crash, where the server has no chance to end its sessions in order.
  db().stopServer(/*hard=*/true);
  db().startServer();

  // errorText() gives "(nothing raised)" when the call succeeds, so this asks for a failure of
  // whatever wording.
  EXPECT_NE(errorText([&] { database.fetchPendingRows(AttendanceDatabase::PendingScope::All, nullptr); }),
            "(nothing raised)");
  // The second read connects afresh and finds the booking, which was stored before the crash.
  EXPECT_EQ(database.fetchPendingRows(AttendanceDatabase::PendingScope::All, nullptr).size(), 1u);
}

}  // namespace
}  // namespace punchvane
