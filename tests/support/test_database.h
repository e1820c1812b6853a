// The throwaway MariaDB server that the database and window tests run against. One server is
// started for the whole test binary (scripts/mariadb-sandbox.sh: a temporary data directory,
// mariadbd on 127.0.0.1 and a free port) and stopped at its end. It holds the database icdat
// with the tables checkinout and userinfo, each with one column more than the program knows.
// The sandbox script runs on the servers' host (support/test_host.h: this machine on Linux, the
// Linux side of Wine for the Windows build); everything else goes over the harness's own
// connection.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/connection_settings.h"

namespace punchvane::test {

using SqlRow = std::vector<std::optional<std::string>>;

class TestDatabase {
 public:
  static TestDatabase& instance();

  // Settings that reach the server: root without password on 127.0.0.1 and the server's port.
  ConnectionSettings settings() const;
  int port() const;

  // Empties both tables (and drops test triggers), so a test starts from nothing.
  void reset();
  // Runs statements on the harness's own connection; raises on failure.
  void exec(const std::string& sql);
  std::vector<SqlRow> rows(const std::string& sql);
  // The first column of the first row; std::nullopt for NULL or no row.
  std::optional<std::string> scalar(const std::string& sql);

  // Adds an employee and a booking; returns the booking's id.
  void addEmployee(int userid, const std::optional<std::string>& badgenumber);
  int addBooking(int userid, const std::string& checktime, const std::string& checktype,
                 const std::string& sensorid = "0", const std::string& workCode = "");
  // The sensorid of a booking.
  std::optional<std::string> marker(int id);
  // A value as an SQL literal for the harness's statements: quoted and escaped, or NULL.
  std::string literal(const std::optional<std::string>& value);

  // Records the statements that all other sessions send, from now on until reset() (the server's
  // general log); recordedStatements() returns their texts in the order the server received them.
  void recordStatements();
  std::vector<std::string> recordedStatements();

  // The sandbox directory as this process names it (scripts/mariadb-sandbox.sh works on it, e.g.
  // `sql DIR`, on the host: test::hostPath() gives the host's name).
  const std::string& sandboxDir() const;

  // Stops the server (SIGKILL when `hard`) and starts it again on the same port and data.
  void stopServer(bool hard = false);
  void startServer();

 private:
  TestDatabase();
  ~TestDatabase();
  struct Impl;
  Impl* impl_;
};

// A further database on the harness's server, with empty tables checkinout and userinfo made like
// icdat's, for tests of a DatabaseName other than icdat. Dropped when the object goes (and first,
// should an earlier run have left it).
class ScopedSecondDatabase {
 public:
  explicit ScopedSecondDatabase(std::string name);
  ~ScopedSecondDatabase();
  ScopedSecondDatabase(const ScopedSecondDatabase&) = delete;
  ScopedSecondDatabase& operator=(const ScopedSecondDatabase&) = delete;

  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// A further throwaway server of its own, for tests that need the server set up differently
// (TLS and its versions, transport security): started by scripts/mariadb-sandbox.sh in a new
// temporary directory, holding an empty icdat, and stopped and removed with everything in it when
// the object goes.
class SandboxServer {
 public:
  struct Options {
    std::string tlsDir;  // holds ca.pem, server-cert.pem, server-key.pem; empty: no TLS
    bool requireSecureTransport = false;  // TCP without TLS is refused
    std::string bindAddress;              // loopback addresses, comma-separated; empty: 127.0.0.1
    std::string tlsVersion;  // the TLS versions offered, e.g. "TLSv1.1"; empty: the server's own
  };

  explicit SandboxServer(const Options& options);
  ~SandboxServer();
  SandboxServer(const SandboxServer&) = delete;
  SandboxServer& operator=(const SandboxServer&) = delete;

  int port() const { return port_; }
  const std::string& dir() const { return dir_; }
  // root without password on 127.0.0.1 and this server's port, SslMode off.
  ConnectionSettings settings() const;
  // Runs statements as root over the server's socket, which even a server that demands TLS
  // accepts; raises on failure.
  void exec(const std::string& sql);

 private:
  std::string dir_;
  std::string environment_;  // the sandbox script's settings for this server
  int port_ = 0;
};

}  // namespace punchvane::test
