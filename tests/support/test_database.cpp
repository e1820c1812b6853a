/*
 * Runs real database servers for tests by calling the sandbox script on the host, and speaks to
 * the shared one through the MySQL client library. The shared server starts on first use and keeps
 * one connection, opened when a statement needs it and dropped after an error or a stop. Tests
 * share its tables, so they call reset() to begin with empty ones. The separate servers have their
 * own directory and port and take their SQL through the script instead of a connection.
 */
#include "support/test_database.h"

#include <mysql.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "support/test_host.h"

namespace punchvane::test {

namespace {

const std::string kScript = std::string(PUNCHVANE_SOURCE_DIR) + "/scripts/mariadb-sandbox.sh";

// Inside single quotes the shell takes everything literally except the quote itself, so that one
// closes the text, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Runs the sandbox script on the host and returns what it printed; its error output goes to
// ours. `dir` is the sandbox directory as this process names it; `environment` holds further
// settings for the script ("NAME=value ...", quoted).
std::string runSandbox(const std::string& command, const std::string& dir,
                       const std::string& arguments = "", const std::string& environment = "") {
  // The script's watcher stops the server when this process ends without stopping it.
  const std::string line = serverOwnerSettings() + environment + " bash " + shellQuoted(kScript) +
                           " " + command + " " + shellQuoted(hostPath(dir)) + " " + arguments;
  HostCommandResult result = runOnHost(line);
  // A failed script raises with the whole command line, and its output is dropped. On success the
  // trailing line ends are cut off, so the start command's answer can be read as a port.
  if (result.status != 0) throw std::runtime_error("test database: failed: " + line);
  std::string& output = result.out;
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  return output;
}

}  // namespace

struct TestDatabase::Impl {
  std::string dir;
  int port = 0;
  MYSQL* handle = nullptr;

  void disconnect() {
    if (handle != nullptr) mysql_close(handle);
    handle = nullptr;
  }

  MYSQL* connection() {
    // The handle is stored only after a successful connect, so a failed attempt leaves nothing
    // behind and the next call tries again.
    if (handle != nullptr) return handle;
    MYSQL* h = mysql_init(nullptr);
    if (mysql_real_connect(h, "127.0.0.1", "root", nullptr, "icdat", port, nullptr,
                           CLIENT_MULTI_STATEMENTS) == nullptr) {
      const std::string reason = mysql_error(h);
      mysql_close(h);
      throw std::runtime_error("test database: connect failed: " + reason);
    }
    handle = h;
    return handle;
  }

  [[noreturn]] void fail(const std::string& sql) {
    // The reason is copied first, because its text belongs to the handle that disconnect() closes.
    // Dropping the connection also discards results still unread, so the next statement starts on
    // a fresh one.
    const std::string reason = mysql_error(handle);
    disconnect();
    throw std::runtime_error("test database: " + reason + " in: " + sql);
  }
};

TestDatabase& TestDatabase::instance() {
  // The static object is built on the first call and destroyed at the normal end of the process,
  // which stops the server.
  static TestDatabase database;
  return database;
}

TestDatabase::TestDatabase() : impl_(new Impl) {
  impl_->dir = newServerDirectory();
  impl_->port = std::stoi(runSandbox("start", impl_->dir));
}

TestDatabase::~TestDatabase() {
  impl_->disconnect();
  // A destructor must not let an exception out, so a failed stop is only printed and the directory
  // is removed all the same.
  try {
    runSandbox("stop", impl_->dir);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
  std::error_code ignored;
  std::filesystem::remove_all(impl_->dir, ignored);
  delete impl_;
}

ConnectionSettings TestDatabase::settings() const {
  ConnectionSettings s;
  s.hostName = "127.0.0.1";
  s.port = std::to_string(impl_->port);
  s.userName = "root";
  s.password = "";
  s.databaseName = "icdat";
  return s;
}

int TestDatabase::port() const { return impl_->port; }

const std::string& TestDatabase::sandboxDir() const { return impl_->dir; }

void TestDatabase::reset() {
  // The log that recordStatements() turned on is a global setting and would otherwise run on into
  // the next test.
  exec("set global general_log = 'OFF'");
  // rows() has read the full list before the loop begins, so the drops can use the same
  // connection.
  for (const SqlRow& row : rows(
           "select trigger_name from information_schema.triggers where trigger_schema = 'icdat'")) {
    exec("drop trigger icdat.`" + *row[0] + "`");
  }
  // Truncating also sets an auto-increment counter back, so ids begin at 1 again.
  exec("truncate table checkinout; truncate table userinfo");
}

void TestDatabase::exec(const std::string& sql) {
  MYSQL* h = impl_->connection();
  if (mysql_real_query(h, sql.data(), sql.size()) != 0) impl_->fail(sql);
  int more = 0;
  // The text may hold several statements, and each result must be fetched before the connection
  // takes another query. mysql_next_result gives 0 when a further result is there, -1 at the end
  // and a positive number on an error, so a failure in the second statement is noticed as well.
  do {
    if (MYSQL_RES* result = mysql_store_result(h)) mysql_free_result(result);
    if (mysql_errno(h) != 0) impl_->fail(sql);
    more = mysql_next_result(h);
    if (more > 0) impl_->fail(sql);
  } while (more == 0);
}

std::vector<SqlRow> TestDatabase::rows(const std::string& sql) {
  MYSQL* h = impl_->connection();
  if (mysql_real_query(h, sql.data(), sql.size()) != 0) impl_->fail(sql);
  MYSQL_RES* result = mysql_store_result(h);
  // No result set means either an error or a statement that returns none; the error number tells
  // them apart. Only one result is read here, so `sql` should be a single statement.
  if (result == nullptr) {
    if (mysql_errno(h) != 0) impl_->fail(sql);
    return {};
  }
  std::vector<SqlRow> out;
  const unsigned int columns = mysql_num_fields(result);
  while (MYSQL_ROW row = mysql_fetch_row(result)) {
    const unsigned long* lengths = mysql_fetch_lengths(result);
    SqlRow values;
    for (unsigned int c = 0; c < columns; ++c) {
      if (row[c] == nullptr) {
        values.emplace_back(std::nullopt);
      } else {
        // The length comes from the server, so a value with a zero byte inside is kept whole.
        values.emplace_back(std::string(row[c], lengths[c]));
      }
    }
    out.push_back(std::move(values));
  }
  mysql_free_result(result);
  return out;
}

std::optional<std::string> TestDatabase::scalar(const std::string& sql) {
  const std::vector<SqlRow> all = rows(sql);
  // Both no row and a NULL in the first column give std::nullopt.
  if (all.empty() || all[0].empty()) return std::nullopt;
  return all[0][0];
}

std::string TestDatabase::literal(const std::optional<std::string>& value) {
  if (!value) return "NULL";
  MYSQL* h = impl_->connection();
  // Escaping can double each byte and adds a closing zero, and the opening quote takes one more
  // place. For a'b that makes 8 bytes: the escaped text has n = 4, the closing quote goes over the
  // zero at index 5, and 6 characters remain.
  std::string out(value->size() * 2 + 2, '\0');
  out[0] = '\'';
  const unsigned long n = mysql_real_escape_string(h, &out[1], value->data(), value->size());
  out[n + 1] = '\'';
  out.resize(n + 2);
  return out;
}

void TestDatabase::addEmployee(int userid, const std::optional<std::string>& badgenumber) {
  exec("insert into userinfo (userid, badgenumber, Name, Gender) values (" +
       std::to_string(userid) + ", " + literal(badgenumber) + ", 'Employee " +
       std::to_string(userid) + "', 'x')");
}

int TestDatabase::addBooking(int userid, const std::string& checktime, const std::string& checktype,
                             const std::string& sensorid, const std::string& workCode) {
  exec(
      "insert into checkinout (userid, checktime, checktype, verifycode, SN, sensorid, WorkCode, "
      "Reserved, Memoinfo) values (" +
      std::to_string(userid) + ", " + literal(checktime) + ", " + literal(checktype) + ", 1, " +
      "'SN0001', " + literal(sensorid) + ", " + literal(workCode) + ", '', 'memo')");
  // The last insert id is kept per connection, so this must ask the connection that exec() has
  // just used.
  return static_cast<int>(mysql_insert_id(impl_->connection()));
}

void TestDatabase::recordStatements() {
  // Logging is off while the table is emptied and comes on last, so the record starts without
  // older statements.
  exec(
      "set global general_log = 'OFF'; set global log_output = 'TABLE'; "
      "truncate table mysql.general_log; set global general_log = 'ON'");
}

std::vector<std::string> TestDatabase::recordedStatements() {
  std::vector<std::string> statements;
  // Statements of this object's own connection are left out, so only those of other connections
  // are returned.
  for (const SqlRow& row : rows("select argument from mysql.general_log where command_type = "
                                "'Query' and thread_id <> connection_id()")) {
    statements.push_back(row[0].value_or(""));
  }
  return statements;
}

std::optional<std::string> TestDatabase::marker(int id) {
  return scalar("select sensorid from checkinout where id = " + std::to_string(id));
}

void TestDatabase::stopServer(bool hard) {
  // The old connection cannot outlast the server, so it is closed here and the next statement
  // opens a new one.
  impl_->disconnect();
  runSandbox("stop", impl_->dir, hard ? "--hard" : "");
}

// The port of the first start is handed over again, as port() and settings() go on giving it.
void TestDatabase::startServer() { runSandbox("start", impl_->dir, std::to_string(impl_->port)); }

ScopedSecondDatabase::ScopedSecondDatabase(std::string name) : name_(std::move(name)) {
  TestDatabase& db = TestDatabase::instance();
  // A database of this name left by an earlier run is dropped first. The tables made below copy
  // the columns and indexes of the main ones, but no rows.
  db.exec("drop database if exists `" + name_ + "`; create database `" + name_ + "`");
  db.exec("create table `" + name_ + "`.checkinout like icdat.checkinout; create table `" + name_ +
          "`.userinfo like icdat.userinfo");
}

ScopedSecondDatabase::~ScopedSecondDatabase() {
  try {
    TestDatabase::instance().exec("drop database if exists `" + name_ + "`");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
}

SandboxServer::SandboxServer(const Options& options) {
  dir_ = newServerDirectory();
  if (!options.tlsDir.empty()) {
    environment_ += "SANDBOX_TLS_DIR=" + shellQuoted(hostPath(options.tlsDir));
  }
  if (options.requireSecureTransport) environment_ += " SANDBOX_REQUIRE_SECURE_TRANSPORT=1";
  if (!options.tlsVersion.empty()) {
    environment_ += " SANDBOX_TLS_VERSION=" + shellQuoted(options.tlsVersion);
  }
  if (!options.bindAddress.empty()) {
    environment_ += " SANDBOX_BIND_ADDRESS=" + shellQuoted(options.bindAddress);
  }
  try {
    port_ = std::stoi(runSandbox("start", dir_, "", environment_));
  } catch (...) {
    // The destructor does not run when a constructor throws, so the directory has to be removed
    // here.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    throw;
  }
}

SandboxServer::~SandboxServer() {
  try {
    runSandbox("stop", dir_);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

ConnectionSettings SandboxServer::settings() const {
  // User, password and database name keep their defaults; a test fills in those it needs.
  ConnectionSettings s;
  s.hostName = "127.0.0.1";
  s.port = std::to_string(port_);
  return s;
}

void SandboxServer::exec(const std::string& sql) {
  runSandbox("sql", dir_, "-e " + shellQuoted(sql));
}

}  // namespace punchvane::test
