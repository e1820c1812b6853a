#include "db/connection.h"

#include <errmsg.h>

#include <cstring>
#include <optional>
#include <utility>

#include "db/client_handle.h"
#include "db/connect_failure.h"
#include "db/connection_tls.h"
#include "platform/platform.h"

namespace punchvane {

namespace {

// The character set the session asks for: one that every server from MySQL 5.0 on knows (the
// library's own utf8mb4 came with 5.5.3), and the one the attendance tables usually have, so the
// bytes of their text columns arrive unchanged.
constexpr const char* kCharacterSet = "latin1";

// Every login method of the client library but the one for passwords in the old format of MySQL
// before 4.1 (mysql_old_password). The library compares by substring, so no name here may
// contain that one.
constexpr const char* kLoginMethodsWithoutOldPasswords =
    "mysql_native_password,client_ed25519,caching_sha2_password,sha256_password,dialog,"
    "mysql_clear_password,auth_gssapi_client,parsec";
// The same with the old one added. Named explicitly because the client library of MariaDB 11.4
// and later (Debian 13) leaves it out unless asked for it.
constexpr const char* kLoginMethodsWithOldPasswords =
    "mysql_native_password,client_ed25519,caching_sha2_password,sha256_password,dialog,"
    "mysql_clear_password,auth_gssapi_client,parsec,mysql_old_password";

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

// Overwrites a secret through volatile writes, which the compiler may not drop as dead stores
// (explicit_bzero, the same on every system).
void clearSecret(std::string& secret) {
  volatile char* bytes = secret.data();
  for (size_t i = 0; i < secret.size(); ++i) bytes[i] = 0;
}

}  // namespace

Connection::Connection(ConnectionSettings settings, Platform& platform, ConnectionProbes& probes,
                       std::string name)
    : settings_(std::move(settings)),
      name_(std::move(name)),
      platform_(platform),
      probes_(probes) {}

Connection::~Connection() {
  if (handle_ != nullptr) mysql_close(handle_);
}

void Connection::connect() {
  if (handle_ != nullptr) return;
  if (settings_.databaseName.empty()) fail("Database connect string (DatabaseName) not filled in!");
  const unsigned int port = checkedPort();
  const SslMode sslMode = checkedSslMode();
  checkTlsFilesReadable(sslMode);
  std::string password = configuredPassword();

  ClientHandle handle = newClientHandle();
  if (!handle) fail(kServerConnectFailed);
  mysql_optionsv(handle.get(), MYSQL_SET_CHARSET_NAME, kCharacterSet);
  mysql_optionsv(handle.get(), MARIADB_OPT_RESTRICTED_AUTH,
                 settings_.allowOldPasswords ? kLoginMethodsWithOldPasswords
                                             : kLoginMethodsWithoutOldPasswords);
  requestTls(handle.get(), sslMode, settings_);
  // A HostName that is a path names the server's Unix socket; the library takes a socket only
  // with the host "localhost".
  const bool socket = !settings_.hostName.empty() && settings_.hostName.front() == '/';
  const ConnectAttempt attempt{settings_.hostName,
                               socket ? "localhost" : settings_.hostName.c_str(), port,
                               socket ? settings_.hostName.c_str() : nullptr, socket};
  const bool connected = mysql_real_connect(handle.get(), attempt.host, settings_.userName.c_str(),
                                            password.empty() ? nullptr : password.c_str(), nullptr,
                                            port, attempt.socketPath, 0) != nullptr;
  std::string failure;
  if (!connected) failure = connectFailureText(handle.get(), attempt, password, platform_, probes_);
  clearSecret(password);
  if (!connected) fail(failure);
  // Asked for TLS, the library still carries on in the clear when the server offers none and
  // the certificate goes unchecked; such a session ends here, before any statement.
  if (sslMode != SslMode::Off && mysql_get_ssl_cipher(handle.get()) == nullptr) {
    fail(kTlsNotOffered);
  }
  if (mysql_select_db(handle.get(), settings_.databaseName.c_str()) != 0) {
    fail("failed to select database: " + std::string(mysql_error(handle.get())));
  }
  handle_ = handle.release();
}

unsigned int Connection::checkedPort() const {
  unsigned int port = 0;
  if (!parsePort(settings_.port, port)) {
    fail("Invalid Port setting \"" + settings_.port + "\": expected a number from 0 to 65535.");
  }
  return port;
}

SslMode Connection::checkedSslMode() const {
  const std::optional<SslMode> sslMode = parseSslMode(settings_.sslMode);
  if (!sslMode) {
    fail("Invalid SslMode setting \"" + settings_.sslMode +
         "\": expected off, required or verify.");
  }
  return *sslMode;
}

void Connection::failUnreadable(const char* setting, const std::string& path,
                                SystemError error) const {
  fail(std::string(setting) + " \"" + path + "\" cannot be read: " + platform_.errorText(error) +
       ".");
}

void Connection::checkTlsFilesReadable(SslMode sslMode) const {
  // The library's own texts for a file it cannot read are poor (a number that means nothing),
  // so the files that the mode uses are tried first.
  const std::pair<const char*, const std::string*> tlsFiles[] = {
      {"SslCa", sslMode == SslMode::Verify ? &settings_.sslCa : nullptr},
      {"SslCert", sslMode != SslMode::Off ? &settings_.sslCert : nullptr},
      {"SslKey", sslMode != SslMode::Off ? &settings_.sslKey : nullptr}};
  for (const auto& [setting, path] : tlsFiles) {
    if (path == nullptr || path->empty()) continue;
    const SystemError error = probes_.checkReadable(*path);
    if (error != kNoError) failUnreadable(setting, *path, error);
  }
}

std::string Connection::configuredPassword() const {
  std::string password = settings_.password;
  if (settings_.passwordFile.empty()) return password;
  const SystemError error = readPasswordFile(settings_.passwordFile, password, probes_);
  if (error != kNoError) failUnreadable("PasswordFile", settings_.passwordFile, error);
  return password;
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

void Connection::reconnectIfDropped() {
  if (handle_ != nullptr && mysql_ping(handle_) != 0) {
    if (!connectionLost(mysql_errno(handle_))) failStatement();
    mysql_close(handle_);
    handle_ = nullptr;
  }
  connect();
}

void Connection::useSettings(const ConnectionSettings& settings) {
  if (settings == settings_) return;
  if (handle_ != nullptr) {
    mysql_close(handle_);
    handle_ = nullptr;
  }
  settings_ = settings;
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
  if (mysql_errno(handle_) != 0) failStatement(&rows);
}

void Connection::fail(const std::string& message) const {
  throw std::runtime_error(name_ + " : " + message);
}

void Connection::failStatement(Result* unfinished) {
  // The reason is taken before an unfinished result is freed, which may talk to the server again.
  const std::string reason = mysql_error(handle_);
  const unsigned int code = mysql_errno(handle_);
  if (unfinished != nullptr) unfinished->reset();
  if (connectionLost(code)) {
    // The next use connects afresh instead of failing on a dead handle for the rest of the run.
    mysql_close(handle_);
    handle_ = nullptr;
  }
  throw StatementError(name_ + " : Error executing query: " + reason, code, reason);
}

}  // namespace punchvane
