// The connection to the attendance database, on MariaDB Connector/C.
#pragma once

#include <mysql.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "db/connection_settings.h"
#include "util/inherited_names.h"

namespace punchvane {

// A statement the server refused: the text as every failure of the connection has it, and the
// server's error number and message for callers that tell some failures in their own words.
class StatementError : public std::runtime_error {
 public:
  StatementError(const std::string& text, unsigned int code, std::string serverMessage)
      : std::runtime_error(text), code_(code), serverMessage_(std::move(serverMessage)) {}
  unsigned int code() const { return code_; }
  const std::string& serverMessage() const { return serverMessage_; }

 private:
  unsigned int code_;
  std::string serverMessage_;
};

// The name the connection carries in front of its failure texts.
inline constexpr const char* kConnectionName = inherited::kConnectionName;

// Owns a stored result set.
struct ResultDeleter {
  void operator()(MYSQL_RES* result) const { mysql_free_result(result); }
};
using Result = std::unique_ptr<MYSQL_RES, ResultDeleter>;

// The one connection to the attendance database. Failures are std::runtime_error (StatementError
// for a refused statement) with the connection's name in front: "MySQL50Connection1 : Server
// connect failed.". When a statement fails because the server went away or the connection was
// lost, the connection counts as not open afterwards, so the next use connects afresh. The
// password never appears in any text. Every wait on the server is bounded (connection.cpp has the
// time-outs), so no call blocks for ever.
class Connection {
 public:
  // The TLS files, the password file and the checks of a failed connect go through `probes`,
  // the system's texts for their errors through `platform`; both must outlive the connection.
  Connection(ConnectionSettings settings, Platform& platform, ConnectionProbes& probes,
             std::string name = kConnectionName);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Connects and selects the database unless the connection is open, with TLS as SslMode asks
  // and the password from PasswordFile when that is set (read anew at every connect). Failures:
  // a server that cannot be reached gives "Server connect failed. (<host>:<port>: <reason>)" (the
  // socket path instead of host and port); one that refuses the login,
  // and a TLS failure (no TLS offered, an untrusted certificate, another host name), give the
  // client library's reason; settings that cannot be used name the setting. The session asks for
  // latin1, which every server from MySQL 5.0 on knows. A login with a password of the old
  // format before MySQL 4.1 is refused unless AllowOldPasswords is set, and a server that speaks
  // only TLS 1.0 or 1.1 is refused; both with a text that says what to do.
  void connect();
  bool connected() const { return handle_ != nullptr; }
  // Connects unless the connection is open and the server still answers it (a ping). One that the
  // server dropped since (a restart, its idle time-out) is closed and connected afresh, once, so
  // that a server that is back is used; one that stays away raises connect()'s failure. Meant
  // before the first statement of a piece of work, never inside a transaction.
  void reconnectIfDropped();
  // Takes `settings` for the connections from now on; when they differ from the ones held, an
  // open connection is closed, so that the next use connects with them.
  void useSettings(const ConnectionSettings& settings);
  const std::string& name() const { return name_; }
  Platform& platform() const { return platform_; }
  ConnectionProbes& probes() const { return probes_; }
  const ConnectionSettings& settings() const { return settings_; }

  // The text as a quoted SQL literal, escaped by mysql_real_escape_string. Needs a connection.
  std::string quote(std::string_view text);
  // Appends the quoted literal of `text` to `out` without a temporary string.
  void appendQuoted(std::string& out, std::string_view text);
  // Sends a statement that returns no rows; returns the number of affected rows.
  // Failure: "<name> : Error executing query: <client error>".
  uint64_t execute(const std::string& sql);
  // Sends a select and stores its whole result. Same failure text.
  Result select(const std::string& sql);
  // Sends a select and reads its whole result before returning, handing it over as it arrives:
  // `columns` gets the result's column descriptions (none for a statement without a result),
  // then `row` gets each row with the lengths of its values (a NULL value is a null pointer).
  // For callers that keep the rows in storage of their own. Same failure text.
  void selectRows(const std::string& sql,
                  const std::function<void(const MYSQL_FIELD* fields, unsigned int count)>& columns,
                  const std::function<void(MYSQL_ROW values, const unsigned long* lengths)>& row);

  // Raises "<name> : <message>".
  [[noreturn]] void fail(const std::string& message) const;

 private:
  // The steps of connect() before the client library is asked, each raising its setting's text:
  // the port, the TLS mode, the TLS files the mode uses, the password (from PasswordFile when
  // that is set).
  unsigned int checkedPort() const;
  SslMode checkedSslMode() const;
  void checkTlsFilesReadable(SslMode sslMode) const;
  std::string configuredPassword() const;
  // Raises the failure to read the file of `setting`, with the system's text for `error`.
  [[noreturn]] void failUnreadable(const char* setting, const std::string& path,
                                   SystemError error) const;

  // Raises the failure of the statement just sent, freeing `unfinished` (its result) first.
  [[noreturn]] void failStatement(Result* unfinished = nullptr);

  ConnectionSettings settings_;
  std::string name_;
  Platform& platform_;
  ConnectionProbes& probes_;
  MYSQL* handle_ = nullptr;
};

}  // namespace punchvane
