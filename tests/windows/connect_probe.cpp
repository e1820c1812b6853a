// connect_probe: connects to a MariaDB server with the statically linked MariaDB Connector/C of
// the Windows build, prints the server's version and the answer to `select 1`, and exits 0. It is
// the proof that the MinGW-w64 toolchain, Connector/C and its Schannel TLS work together.
//
//   connect_probe.exe --host HOST --port PORT --user USER --password-file FILE
//                     [--tls] [--ca CA-FILE]
//
// --tls requires an encrypted connection (without checking the server's certificate); --ca
// requires one whose certificate chain ends at CA-FILE (PEM) and whose name matches HOST.
// Output lines: "server version: ...", "select 1: ...", "tls: <TLS version>" or "tls: none" (the
// server's Ssl_version of the session).
// Exit status: 0 all done, 1 the connection or the query failed, 2 wrong arguments.
#include <mysql.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

struct Options {
  std::string host;
  unsigned port = 3306;
  std::string user;
  std::string passwordFile;
  std::string ca;
  bool tls = false;
};

int usage(const char* message) {
  std::fprintf(stderr,
               "connect_probe: %s\n"
               "usage: connect_probe --host HOST --port PORT --user USER --password-file FILE "
               "[--tls] [--ca CA-FILE]\n",
               message);
  return 2;
}

// The first line of the file, without its line end (LF or CR LF).
bool readPassword(const std::string& path, std::string& password) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::getline(in, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return true;
}

int fail(MYSQL* connection, const char* what) {
  std::fprintf(stderr, "connect_probe: %s failed: %u %s\n", what, mysql_errno(connection),
               mysql_error(connection));
  std::fflush(stderr);
  mysql_close(connection);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& target) {
      if (i + 1 >= argc) return false;
      target = argv[++i];
      return true;
    };
    std::string port;
    if (arg == "--host") {
      if (!value(options.host)) return usage("--host needs a value");
    } else if (arg == "--port") {
      if (!value(port)) return usage("--port needs a value");
      char* end = nullptr;
      const unsigned long number = std::strtoul(port.c_str(), &end, 10);
      if (port.empty() || *end != '\0' || number == 0 || number > 65535) {
        return usage("--port needs a number from 1 to 65535");
      }
      options.port = static_cast<unsigned>(number);
    } else if (arg == "--user") {
      if (!value(options.user)) return usage("--user needs a value");
    } else if (arg == "--password-file") {
      if (!value(options.passwordFile)) return usage("--password-file needs a value");
    } else if (arg == "--ca") {
      if (!value(options.ca)) return usage("--ca needs a value");
    } else if (arg == "--tls") {
      options.tls = true;
    } else {
      return usage(("unknown argument " + arg).c_str());
    }
  }
  if (options.host.empty() || options.user.empty() || options.passwordFile.empty()) {
    return usage("--host, --user and --password-file are needed");
  }
  std::string password;
  if (!readPassword(options.passwordFile, password)) {
    return usage(("cannot read the password file " + options.passwordFile).c_str());
  }

  MYSQL* connection = mysql_init(nullptr);
  if (connection == nullptr) {
    std::fprintf(stderr, "connect_probe: mysql_init failed\n");
    return 1;
  }
  const unsigned protocol = MYSQL_PROTOCOL_TCP;
  const unsigned timeoutSeconds = 20;
  const my_bool yes = 1;
  mysql_optionsv(connection, MYSQL_OPT_PROTOCOL, &protocol);
  mysql_optionsv(connection, MYSQL_OPT_CONNECT_TIMEOUT, &timeoutSeconds);
  mysql_optionsv(connection, MYSQL_OPT_READ_TIMEOUT, &timeoutSeconds);
  mysql_optionsv(connection, MYSQL_OPT_WRITE_TIMEOUT, &timeoutSeconds);
  mysql_optionsv(connection, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  if (!options.ca.empty()) {
    mysql_optionsv(connection, MYSQL_OPT_SSL_CA, options.ca.c_str());
    mysql_optionsv(connection, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &yes);
  } else if (options.tls) {
    mysql_optionsv(connection, MYSQL_OPT_SSL_ENFORCE, &yes);
  }
  if (mysql_real_connect(connection, options.host.c_str(), options.user.c_str(), password.c_str(),
                         nullptr, options.port, nullptr, 0) == nullptr) {
    return fail(connection, "connect");
  }
  std::printf("server version: %s\n", mysql_get_server_info(connection));

  if (mysql_query(connection, "select 1") != 0) return fail(connection, "select 1");
  MYSQL_RES* result = mysql_store_result(connection);
  if (result == nullptr) return fail(connection, "select 1 (result)");
  MYSQL_ROW row = mysql_fetch_row(result);
  std::printf("select 1: %s\n", row != nullptr && row[0] != nullptr ? row[0] : "(no row)");
  const bool gotOne = row != nullptr && row[0] != nullptr && std::strcmp(row[0], "1") == 0;
  mysql_free_result(result);

  // Whether the connection is encrypted, as the server sees it (Schannel does not name every
  // cipher suite it negotiates, so mysql_get_ssl_cipher may give an empty name).
  if (mysql_query(connection, "show session status like 'Ssl_version'") != 0) {
    return fail(connection, "show session status");
  }
  result = mysql_store_result(connection);
  if (result == nullptr) return fail(connection, "show session status (result)");
  row = mysql_fetch_row(result);
  const std::string tlsVersion = row != nullptr && row[1] != nullptr ? row[1] : "";
  mysql_free_result(result);
  std::printf("tls: %s\n", tlsVersion.empty() ? "none" : tlsVersion.c_str());
  std::fflush(stdout);
  mysql_close(connection);
  if (!gotOne) {
    std::fprintf(stderr, "connect_probe: select 1 did not answer 1\n");
    return 1;
  }
  if ((options.tls || !options.ca.empty()) && tlsVersion.empty()) {
    std::fprintf(stderr, "connect_probe: the connection is not encrypted\n");
    return 1;
  }
  return 0;
}
