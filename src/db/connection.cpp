#include "db/connection.h"

#include <errmsg.h>

#include <mutex>
#include <utility>

namespace punchvane {

namespace {

void initialiseClientLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

// The port as configured: decimal digits for a number from 0 (the client library's default port)
// to 65535. Anything else is refused rather than handed to the client library.
bool parsePort(const std::string& text, unsigned int& port) {
  if (text.empty()) return false;
  unsigned int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned int>(c - '0');
    if (value > 65535) return false;
  }
  port = value;
  return true;
}

// The client errors after which the handle is of no further use: the server has gone away, the
// connection was lost during a statement, or a packet could not be read at all.
bool connectionLost(unsigned int error) {
  return error == CR_SERVER_GONE_ERROR || error == CR_SERVER_LOST ||
         error == CR_SERVER_LOST_EXTENDED;
}

}  // namespace

Connection::Connection(ConnectionSettings settings, std::string name)
    : settings_(std::move(settings)), name_(std::move(name)) {}

Connection::~Connection() {
  if (handle_ != nullptr) mysql_close(handle_);
}

void Connection::connect() {
  if (handle_ != nullptr) return;
  initialiseClientLibrary();
  if (settings_.databaseName.empty()) fail("Database connect string (DatabaseName) not filled in!");
  unsigned int port = 0;
  if (!parsePort(settings_.port, port)) {
    fail("Invalid Port setting \"" + settings_.port + "\": expected a number from 0 to 65535.");
  }

  MYSQL* handle = mysql_init(nullptr);
  if (handle == nullptr) fail("Server connect failed.");
  // The client's own reason would name the user and host; the text stays as plain as the
  // program has always shown it, and the password is never part of any text.
  const char* password = settings_.password.empty() ? nullptr : settings_.password.c_str();
  if (mysql_real_connect(handle, settings_.hostName.c_str(), settings_.userName.c_str(), password,
                         nullptr, port, nullptr, 0) == nullptr) {
    mysql_close(handle);
    fail("Server connect failed.");
  }
  if (mysql_select_db(handle, settings_.databaseName.c_str()) != 0) {
    const std::string reason = mysql_error(handle);
    mysql_close(handle);
    fail("failed to select database: " + reason);
  }
  handle_ = handle;
}

std::string Connection::quote(std::string_view text) {
  std::string out;
  appendQuoted(out, text);
  return out;
}

void Connection::appendQuoted(std::string& out, std::string_view text) {
  connect();
  const size_t start = out.size();
  out.resize(start + 2 * text.size() + 2);
  out[start] = '\'';
  const unsigned long written =
      mysql_real_escape_string(handle_, &out[start + 1], text.data(), text.size());
  out[start + 1 + written] = '\'';
  out.resize(start + written + 2);
}

uint64_t Connection::execute(const std::string& sql) {
  connect();
  if (mysql_real_query(handle_, sql.data(), sql.size()) != 0) failStatement();
  // A statement that returns rows after all: read them away so the connection stays usable.
  if (mysql_field_count(handle_) != 0) {
    Result rows(mysql_store_result(handle_));
    if (!rows) failStatement();
  }
  return mysql_affected_rows(handle_);
}

Result Connection::select(const std::string& sql) {
  connect();
  if (mysql_real_query(handle_, sql.data(), sql.size()) != 0) failStatement();
  Result rows(mysql_store_result(handle_));
  if (!rows && mysql_field_count(handle_) != 0) failStatement();
  return rows;
}

void Connection::selectRows(
    const std::string& sql,
    const std::function<void(const MYSQL_FIELD* fields, unsigned int count)>& columns,
    const std::function<void(MYSQL_ROW values, const unsigned long* lengths)>& row) {
  connect();
  if (mysql_real_query(handle_, sql.data(), sql.size()) != 0) failStatement();
  // The rows are read one by one, but all of them before this returns, so the server is done
  // with the statement as after storing the result. Freeing the result early (a callback that
  // raised) reads the remaining rows away.
  Result rows(mysql_use_result(handle_));
  if (!rows) {
    if (mysql_field_count(handle_) != 0) failStatement();
    columns(nullptr, 0);
    return;
  }
  columns(mysql_fetch_fields(rows.get()), mysql_num_fields(rows.get()));
  while (MYSQL_ROW values = mysql_fetch_row(rows.get())) {
    row(values, mysql_fetch_lengths(rows.get()));
  }
  if (mysql_errno(handle_) != 0) {
    // The reason is taken before the result is freed, which may talk to the server again.
    const std::string reason = mysql_error(handle_);
    const unsigned int code = mysql_errno(handle_);
    rows.reset();
    if (connectionLost(code)) {
      mysql_close(handle_);
      handle_ = nullptr;
    }
    throw StatementError(name_ + " : Error executing query: " + reason, code, reason);
  }
}

void Connection::fail(const std::string& message) const {
  throw std::runtime_error(name_ + " : " + message);
}

void Connection::failStatement() {
  const std::string reason = mysql_error(handle_);
  const unsigned int code = mysql_errno(handle_);
  if (connectionLost(code)) {
    // The next use connects afresh instead of failing on a dead handle for the rest of the run.
    mysql_close(handle_);
    handle_ = nullptr;
  }
  throw StatementError(name_ + " : Error executing query: " + reason, code, reason);
}

}  // namespace punchvane
