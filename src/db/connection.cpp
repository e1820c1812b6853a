#include "db/connection.h"

#include <errmsg.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "util/line_file.h"

namespace punchvane {

namespace {

// Bounds on the client library's waits, so that no database call blocks for ever; a service
// watchdog relies on them. Each bounds one wait on the socket, not a whole call: a connect ends
// after 30 s without progress (Connector/C applies the connect time-out to the TCP connect of
// each address tried and to every read and write of the greeting, TLS and login), a statement
// after 120 s in which the server sends or takes no byte. MySQL's client documentation says a
// timed-out read is retried, three attempts in all, and a write once, so its effective bound is
// 3 x 120 s = 360 s; MariaDB Connector/C documents the time-outs per packet with no retries, and
// its network layer gives up at the first timed-out wait, so with it the bound is 120 s. Allow
// 360 s to stay right for either.
constexpr unsigned int kConnectTimeoutSeconds = 30;
constexpr unsigned int kReadTimeoutSeconds = 120;
constexpr unsigned int kWriteTimeoutSeconds = 120;

// The client library's own text when TLS is demanded from a server that does not offer it.
constexpr const char* kTlsNotOffered =
    "TLS/SSL error: SSL is required, but the server does not support it";

constexpr const char* kServerConnectFailed = "Server connect failed.";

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

constexpr const char* kOldPasswordRefused =
    "The database account's password is stored in the old format of MySQL before 4.1, whose hash "
    "is weak and easily cracked, so the login was refused. Give the account a new password on the "
    "server, or set AllowOldPasswords=1 in [Datenbank] of Datenbank.ini to accept it.";

// A server that speaks only TLS 1.0 or 1.1, which OpenSSL 3 refuses at its default security
// level. OpenSSL's own reason does not always say so (without a certificate check it may name
// the certificate instead), so after a failed handshake two probes tell: one with TLS 1.2 and 1.3
// only, one with 1.0 and 1.1 allowed.
constexpr const char* kCurrentTlsVersions = "TLSv1.2,TLSv1.3";
constexpr const char* kOldTlsVersions = "TLSv1.0,TLSv1.1";
constexpr const char* kOldTlsCiphers = "DEFAULT:@SECLEVEL=0";
constexpr const char* kOldTlsProbeUser = "punchvane-tls-version-probe";
constexpr const char* kOldTlsRefused =
    "TLS/SSL error: the server offers only TLS versions older than 1.2 (TLS 1.0 or 1.1), which "
    "this machine refuses as insecure. Enable TLS 1.2 or 1.3 on the server (MySQL 5.7.28, 8.0 or "
    "later, MariaDB 10.2 or later), or reach it through an SSH tunnel to a local port.";

// Owns a client handle while it is being connected.
struct HandleCloser {
  void operator()(MYSQL* handle) const { mysql_close(handle); }
};
using ClientHandle = std::unique_ptr<MYSQL, HandleCloser>;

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

// The first line of a file without its line end (LF or CR LF). False, with errno set, when the
// file cannot be read.
bool readFirstLine(const std::string& path, std::string& line) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  line.clear();
  char buffer[256];
  bool read = true;
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) read = false;
    if (got <= 0) break;
    const char* end = std::find(buffer, buffer + got, '\n');
    line.append(buffer, static_cast<size_t>(end - buffer));
    if (end != buffer + got) break;
  }
  const int error = errno;
  ::explicit_bzero(buffer, sizeof buffer);
  ::close(fd);
  errno = error;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (skipByteOrderMark(line).size() != line.size()) line.erase(0, kUtf8ByteOrderMark.size());
  return read;
}

// Asks the client library for the protection that `mode` stands for. Off sets nothing, so the
// connection is what it has always been.
void requestTls(MYSQL* handle, SslMode mode, const ConnectionSettings& settings) {
  if (mode == SslMode::Off) return;
  const my_bool on = 1;
  const my_bool verify = mode == SslMode::Verify ? 1 : 0;
  mysql_optionsv(handle, MYSQL_OPT_SSL_ENFORCE, &on);
  mysql_optionsv(handle, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
  // Given a CA, the library checks the chain even without the verify flag; required promises
  // no check, so the CA goes only with verify.
  if (mode == SslMode::Verify && !settings.sslCa.empty()) {
    mysql_optionsv(handle, MYSQL_OPT_SSL_CA, settings.sslCa.c_str());
  }
  if (!settings.sslCert.empty()) {
    mysql_optionsv(handle, MYSQL_OPT_SSL_CERT, settings.sslCert.c_str());
  }
  if (!settings.sslKey.empty()) {
    mysql_optionsv(handle, MYSQL_OPT_SSL_KEY, settings.sslKey.c_str());
  }
}

// Where a connect went: the socket path, or host and port (the client library's default port
// for 0).
std::string connectTarget(const std::string& hostName, unsigned int port, bool socket) {
  if (socket) return hostName;
  // The client library takes these names for its default Unix socket, not for TCP.
  if (hostName.empty() || hostName == "localhost") return "localhost (the default socket)";
  return hostName + ":" + std::to_string(port == 0 ? MYSQL_PORT : port);
}

// Why a TCP connect to host and port fails, asked of the system directly: the client library
// connects without blocking and reports the errno of that start ("Operation now in progress")
// rather than the outcome. Empty when the connect now succeeds or the host does not resolve.
std::string tcpConnectFailure(const std::string& host, unsigned int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* addresses = nullptr;
  const std::string service = std::to_string(port == 0 ? MYSQL_PORT : port);
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses) != 0) return {};
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(addresses, &::freeaddrinfo);
  const int fd =
      ::socket(addresses->ai_family, addresses->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
               addresses->ai_protocol);
  if (fd < 0) return std::strerror(errno);
  int error = 0;
  if (::connect(fd, addresses->ai_addr, addresses->ai_addrlen) != 0) {
    error = errno;
    if (error == EINPROGRESS) {
      pollfd wait{fd, POLLOUT, 0};
      socklen_t length = sizeof error;
      if (::poll(&wait, 1, 5000) != 1) {
        error = ETIMEDOUT;
      } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        error = errno;
      }
    }
  }
  ::close(fd);
  return error == 0 ? std::string() : std::strerror(error);
}

// Why a server could not be reached. The client library ends these texts with the system's error
// number in parentheses ("Can't connect to server on '10.0.0.9' (111)"; for a host name that
// cannot be resolved, the resolver's code); that number says it in words. Any other text is the
// library's own.
std::string unreachableReason(unsigned int error, const char* libraryText, const std::string& host,
                              unsigned int port, bool socket) {
  const std::string text = libraryText;
  const size_t open = text.rfind('(');
  if (open != std::string::npos && text.back() == ')') {
    char* end = nullptr;
    const long code = std::strtol(text.c_str() + open + 1, &end, 10);
    if (end == text.c_str() + text.size() - 1 && end != text.c_str() + open + 1) {
      if (error == CR_UNKNOWN_HOST) return std::string("unknown host: ") + gai_strerror(code);
      if (code == EINPROGRESS && !socket && host != "localhost" && !host.empty()) {
        if (std::string reason = tcpConnectFailure(host, port); !reason.empty()) return reason;
      }
      if (code > 0) return std::strerror(static_cast<int>(code));
    }
  }
  return text;
}

// Whether a failed connect shows the client library's reason: when the server itself refused
// (its error numbers start at 1000 and lie outside the client's ranges) or TLS did. A server
// that could not be reached at all keeps the plain text.
bool showsReason(unsigned int error) {
  const bool clientError = (error >= CR_MIN_ERROR && error <= CR_MAX_ERROR) ||
                           (error >= CER_MIN_ERROR && error <= CER_MAX_ERROR);
  return (error >= 1000 && !clientError) || error == CR_SSL_CONNECTION_ERROR;
}

// Whether a login reaches the server over TLS of `versions` (with `ciphers` when given): a login
// as a user that does not exist, without password or certificate check, which the server itself
// then refuses. No setting's secret is sent.
bool reachesServerOverTls(const char* host, unsigned int port, const char* socketPath,
                          const char* versions, const char* ciphers) {
  ClientHandle probe(mysql_init(nullptr));
  if (!probe) return false;
  const my_bool on = 1;
  const my_bool off = 0;
  mysql_optionsv(probe.get(), MYSQL_OPT_CONNECT_TIMEOUT, &kConnectTimeoutSeconds);
  mysql_optionsv(probe.get(), MYSQL_OPT_READ_TIMEOUT, &kReadTimeoutSeconds);
  mysql_optionsv(probe.get(), MYSQL_OPT_WRITE_TIMEOUT, &kWriteTimeoutSeconds);
  mysql_optionsv(probe.get(), MYSQL_OPT_SSL_ENFORCE, &on);
  mysql_optionsv(probe.get(), MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &off);
  mysql_optionsv(probe.get(), MARIADB_OPT_TLS_VERSION, versions);
  if (ciphers != nullptr) mysql_optionsv(probe.get(), MYSQL_OPT_SSL_CIPHER, ciphers);
  if (mysql_real_connect(probe.get(), host, kOldTlsProbeUser, nullptr, nullptr, port, socketPath,
                         0) != nullptr) {
    return true;
  }
  const unsigned int error = mysql_errno(probe.get());
  return showsReason(error) && error != CR_SSL_CONNECTION_ERROR;
}

// After a failed TLS handshake: whether the server speaks TLS 1.0 or 1.1 and nothing newer.
// (Without a certificate check the library carries on in the clear with a server that offers no
// TLS at all; such a server reaches the first probe and so counts as no old-TLS server.)
bool offersOnlyOldTls(const char* host, unsigned int port, const char* socketPath) {
  return !reachesServerOverTls(host, port, socketPath, kCurrentTlsVersions, nullptr) &&
         reachesServerOverTls(host, port, socketPath, kOldTlsVersions, kOldTlsCiphers);
}

// False, with errno set, when the file cannot be opened for reading.
bool readable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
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
  const std::optional<SslMode> sslMode = parseSslMode(settings_.sslMode);
  if (!sslMode) {
    fail("Invalid SslMode setting \"" + settings_.sslMode +
         "\": expected off, required or verify.");
  }
  const auto failUnreadable = [this](const char* setting, const std::string& path) {
    fail(std::string(setting) + " \"" + path + "\" cannot be read: " + std::strerror(errno) + ".");
  };
  // The library's own texts for a file it cannot read are poor (a number that means nothing),
  // so the files that the mode uses are tried first.
  const std::pair<const char*, const std::string*> tlsFiles[] = {
      {"SslCa", *sslMode == SslMode::Verify ? &settings_.sslCa : nullptr},
      {"SslCert", *sslMode != SslMode::Off ? &settings_.sslCert : nullptr},
      {"SslKey", *sslMode != SslMode::Off ? &settings_.sslKey : nullptr}};
  for (const auto& [setting, path] : tlsFiles) {
    if (path != nullptr && !path->empty() && !readable(*path)) failUnreadable(setting, *path);
  }
  std::string password = settings_.password;
  if (!settings_.passwordFile.empty() && !readFirstLine(settings_.passwordFile, password)) {
    failUnreadable("PasswordFile", settings_.passwordFile);
  }

  ClientHandle handle(mysql_init(nullptr));
  if (!handle) fail(kServerConnectFailed);
  mysql_optionsv(handle.get(), MYSQL_OPT_CONNECT_TIMEOUT, &kConnectTimeoutSeconds);
  mysql_optionsv(handle.get(), MYSQL_OPT_READ_TIMEOUT, &kReadTimeoutSeconds);
  mysql_optionsv(handle.get(), MYSQL_OPT_WRITE_TIMEOUT, &kWriteTimeoutSeconds);
  mysql_optionsv(handle.get(), MYSQL_SET_CHARSET_NAME, kCharacterSet);
  if (!settings_.allowOldPasswords) {
    mysql_optionsv(handle.get(), MARIADB_OPT_RESTRICTED_AUTH, kLoginMethodsWithoutOldPasswords);
  }
  requestTls(handle.get(), *sslMode, settings_);
  // A HostName that is a path names the server's Unix socket; the library takes a socket only
  // with the host "localhost".
  const bool socket = !settings_.hostName.empty() && settings_.hostName.front() == '/';
  const char* host = socket ? "localhost" : settings_.hostName.c_str();
  const char* socketPath = socket ? settings_.hostName.c_str() : nullptr;
  const bool connected = mysql_real_connect(handle.get(), host, settings_.userName.c_str(),
                                            password.empty() ? nullptr : password.c_str(), nullptr,
                                            port, socketPath, 0) != nullptr;
  const bool passwordShown =
      !password.empty() && std::strstr(mysql_error(handle.get()), password.c_str()) != nullptr;
  ::explicit_bzero(password.data(), password.size());
  if (!connected) {
    // The library's reasons name the user and the host, never the password; should the password
    // read like one of them, the plain text stands instead.
    const unsigned int error = mysql_errno(handle.get());
    if (error == CR_PLUGIN_NOT_ALLOWED) fail(kOldPasswordRefused);
    if (error == CR_SSL_CONNECTION_ERROR && offersOnlyOldTls(host, port, socketPath)) {
      fail(kOldTlsRefused);
    }
    if (showsReason(error) && !passwordShown) fail(mysql_error(handle.get()));
    std::string where = connectTarget(settings_.hostName, port, socket);
    if (!passwordShown) {
      where += ": " + unreachableReason(error, mysql_error(handle.get()), settings_.hostName, port,
                                        socket);
    }
    fail(std::string(kServerConnectFailed) + " (" + where + ")");
  }
  // Asked for TLS, the library still carries on in the clear when the server offers none and
  // the certificate goes unchecked; such a session ends here, before any statement.
  if (*sslMode != SslMode::Off && mysql_get_ssl_cipher(handle.get()) == nullptr) {
    fail(kTlsNotOffered);
  }
  if (mysql_select_db(handle.get(), settings_.databaseName.c_str()) != 0) {
    fail("failed to select database: " + std::string(mysql_error(handle.get())));
  }
  handle_ = handle.release();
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
