// The connection's transport security against real servers on loopback: TLS as SslMode asks,
// the server's certificate checked against SslCa (or the system's CAs) and the host name, a
// client certificate, the refusals and their texts, and the whole program exporting over a
// verified connection. No text shows the password.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "db/connection.h"
#include "support/program_folder.h"
#include "support/temp_dir.h"
#include "support/test_database.h"
#include "support/test_host.h"

namespace punchvane {
namespace {

using test::errorText;
using test::readFileBytes;
using test::SandboxServer;
using test::ScopedEnvironment;
using test::TempDir;
using test::TestDatabase;
using test::writeFileBytes;

constexpr const char* kUser = "pv_tls";
constexpr const char* kCertUser = "pv_cert";
constexpr const char* kPassword = "Geheim-4711";
constexpr const char* kTlsNotOffered =
    "MySQL50Connection1 : TLS/SSL error: SSL is required, but the server does not support it";
// The TLS library's words for a certificate from a CA that is not trusted.
const std::string kUntrusted =
    "MySQL50Connection1 : TLS/SSL error: " + test::untrustedCertificateText();

// A throwaway CA with a server certificate for 127.0.0.1 and localhost and a client certificate
// (CN punchvane-client), and a second CA that signed none of them; all made with openssl on the
// servers' host.
class TestCertificates {
 public:
  TestCertificates() {
    makeCa("ca", "Punchvane Test CA");
    makeCa("other-ca", "Punchvane Other CA");
    writeFileBytes(dir_.file("server.ext"), "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    writeFileBytes(dir_.file("client.ext"), "extendedKeyUsage=clientAuth\n");
    makeSigned("server", "punchvane-test-server", "server.ext");
    // An RSA key in its own PEM form ("BEGIN RSA PRIVATE KEY"): Connector/C reads only RSA
    // client keys through Schannel (Windows), and Wine's crypt32 does not decode the PKCS #8 form.
    makeSigned("client", "punchvane-client", "client.ext", kNewRsaKey);
    run("openssl rsa -in client-key.pem -out client-key.pem -traditional");
  }

  std::string file(const std::string& name) const { return dir_.file(name); }
  std::string dir() const { return dir_.str(); }

 private:
  static constexpr const char* kNewKey =
      "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2";
  static constexpr const char* kNewRsaKey = "-newkey rsa:2048 -nodes -days 2";

  void run(const std::string& command) {
    const std::string line =
        "cd '" + test::hostPath(dir_.str()) + "' && " + command + " >>openssl.log 2>&1";
    if (test::runOnHost(line).status != 0) {
      throw std::runtime_error("openssl failed: " + command + "\n" +
                               readFileBytes(dir_.file("openssl.log")));
    }
  }
  void makeCa(const std::string& name, const std::string& commonName) {
    run(std::string("openssl req -x509 ") + kNewKey + " -keyout " + name + "-key.pem -out " + name +
        ".pem -subj '/CN=" + commonName + "'");
  }
  void makeSigned(const std::string& name, const std::string& commonName,
                  const std::string& extensions, const char* newKey = kNewKey) {
    run(std::string("openssl req ") + newKey + " -keyout " + name + "-key.pem -out " + name +
        ".csr -subj '/CN=" + commonName + "'");
    run("openssl x509 -req -in " + name +
        ".csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial -out " + name +
        "-cert.pem -days 2 -extfile " + extensions);
  }

  TempDir dir_;
};

// Two servers of their own with the certificates above: one that offers TLS and listens on
// 127.0.0.1 and 127.0.0.2 (an address its certificate does not name), one that refuses TCP
// without TLS. The harness's own server offers no TLS. Each holds the user pv_tls, and the TLS
// server also pv_cert, who must present the client certificate.
class ConnectionTlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    certificates_ = std::make_unique<TestCertificates>();
    tlsServer_ = std::make_unique<SandboxServer>(
        SandboxServer::Options{certificates_->dir(), false, "127.0.0.1,127.0.0.2", ""});
    secureOnlyServer_ =
        std::make_unique<SandboxServer>(SandboxServer::Options{certificates_->dir(), true, "", ""});
    const std::string user = std::string("create user if not exists '") + kUser +
                             "'@'127.0.0.1' identified by '" + kPassword +
                             "'; grant all on icdat.* to '" + kUser + "'@'127.0.0.1';";
    tlsServer_->exec(user + "create user '" + kCertUser + "'@'127.0.0.1' identified by '" +
                     kPassword +
                     "' require subject '/CN=punchvane-client' and issuer '/CN=Punchvane Test "
                     "CA'; grant all on icdat.* to '" +
                     kCertUser + "'@'127.0.0.1'");
    secureOnlyServer_->exec(user);
    TestDatabase::instance().exec(user);
  }

  static void TearDownTestSuite() {
    tlsServer_.reset();
    secureOnlyServer_.reset();
    certificates_.reset();
  }

  // pv_tls with its password on `server`, `mode` and the test CA, by the name the server's
  // certificate gives it.
  static ConnectionSettings settings(const ConnectionSettings& server, const std::string& mode) {
    ConnectionSettings s = server;
    s.hostName = test::verifiedTlsHostName();
    s.userName = kUser;
    s.password = kPassword;
    s.sslMode = mode;
    s.sslCa = certificates_->file("ca.pem");
    return s;
  }
  static ConnectionSettings onTlsServer(const std::string& mode) {
    return settings(tlsServer_->settings(), mode);
  }

  // The refusal of a server that demands TLS to a client that connects without: MariaDB 11 (11.8
  // on Debian 13) names the reason, 10.11 (Debian 12) denies access.
  static std::string insecureTransportRefusedText() {
    const std::string version = TestDatabase::instance().scalar("select version()").value_or("0");
    return std::stoi(version) >= 11
               ? "MySQL50Connection1 : Connections using insecure transport are prohibited while "
                 "--require_secure_transport=ON."
               : "MySQL50Connection1 : Access denied for user 'pv_tls'@'127.0.0.1' (using "
                 "password: YES)";
  }

  // The cipher of the connection's own session as the server reports it; empty in the clear.
  static std::string sessionCipher(Connection& connection) {
    Result result = connection.select("show session status like 'Ssl_cipher'");
    return mysql_fetch_row(result.get())[1];
  }

  static std::unique_ptr<TestCertificates> certificates_;
  static std::unique_ptr<SandboxServer> tlsServer_;
  static std::unique_ptr<SandboxServer> secureOnlyServer_;
};

std::unique_ptr<TestCertificates> ConnectionTlsTest::certificates_;
std::unique_ptr<SandboxServer> ConnectionTlsTest::tlsServer_;
std::unique_ptr<SandboxServer> ConnectionTlsTest::secureOnlyServer_;

TEST_F(ConnectionTlsTest, SessionIsEncryptedExactlyWhenSslModeAsksForIt) {
  struct Case {
    const char* label;
    SandboxServer* server;
    const char* mode;
    const char* ca;
    bool encrypted;
  };
  const Case cases[] = {
      {"off, though the server offers TLS", tlsServer_.get(), "off", "ca.pem", false},
      {"required", tlsServer_.get(), "required", "ca.pem", true},
      {"required checks no certificate, whatever SslCa says", tlsServer_.get(), "required",
       "other-ca.pem", true},
      {"verify with the right CA", tlsServer_.get(), "verify", "ca.pem", true},
      {"verify, spelt loosely", tlsServer_.get(), " Verify\t", "ca.pem", true},
      {"verify where the server demands TLS", secureOnlyServer_.get(), "verify", "ca.pem", true},
  };
  for (const Case& c : cases) {
    ConnectionSettings s = settings(c.server->settings(), c.mode);
    s.sslCa = certificates_->file(c.ca);
    Connection connection(s, systemPlatform(), systemConnectionProbes());
    connection.connect();
    EXPECT_EQ(!sessionCipher(connection).empty(), c.encrypted) << c.label;
  }
}

TEST_F(ConnectionTlsTest, RefusedConnectsFailWithTheReason) {
  struct Case {
    const char* label;
    std::function<ConnectionSettings()> settings;
    std::string expected;
  };
  const Case cases[] = {
      {"verify, certificate from another CA",
       [] {
         ConnectionSettings s = onTlsServer("verify");
         s.sslCa = certificates_->file("other-ca.pem");
         return s;
       },
       kUntrusted},
      {"verify, a host name the certificate does not name",
       [] {
         ConnectionSettings s = onTlsServer("verify");
         s.hostName = "127.0.0.2";
         return s;
       },
       "MySQL50Connection1 : TLS/SSL error: " + test::certificateNameMismatchText()},
      {"required, server without TLS",
       [] { return settings(TestDatabase::instance().settings(), "required"); }, kTlsNotOffered},
      {"verify, server without TLS",
       [] { return settings(TestDatabase::instance().settings(), "verify"); }, kTlsNotOffered},
      {"off, server demands TLS", [] { return settings(secureOnlyServer_->settings(), "off"); },
       insecureTransportRefusedText()},
      {"client certificate demanded, none configured",
       [] {
         ConnectionSettings s = onTlsServer("verify");
         s.userName = kCertUser;
         return s;
       },
       "MySQL50Connection1 : Access denied for user 'pv_cert'@'127.0.0.1' (using password: YES)"},
      {"client key missing",
       [] {
         ConnectionSettings s = onTlsServer("verify");
         s.sslCert = certificates_->file("client-cert.pem");
         s.sslKey = certificates_->file("no-such-key.pem");
         return s;
       },
       "MySQL50Connection1 : SslKey \"" + certificates_->file("no-such-key.pem") +
           "\" cannot be read: " + test::fileMissingReason() + "."},
      {"CA bundle missing",
       [] {
         ConnectionSettings s = onTlsServer("verify");
         s.sslCa = certificates_->file("no-such-ca.pem");
         return s;
       },
       "MySQL50Connection1 : SslCa \"" + certificates_->file("no-such-ca.pem") +
           "\" cannot be read: " + test::fileMissingReason() + "."},
      {"unknown SslMode", [] { return onTlsServer("on"); },
       "MySQL50Connection1 : Invalid SslMode setting \"on\": expected off, required or verify."},
      {"empty SslMode", [] { return onTlsServer(""); },
       "MySQL50Connection1 : Invalid SslMode setting \"\": expected off, required or verify."},
  };
  for (const Case& c : cases) {
    Connection connection(c.settings(), systemPlatform(), systemConnectionProbes());
    const std::string text = errorText([&] { connection.connect(); });
    EXPECT_EQ(text, c.expected) << c.label;
    EXPECT_FALSE(connection.connected()) << c.label;
    EXPECT_EQ(text.find(kPassword), std::string::npos) << c.label;
  }
}

// A server that offers only TLS 1.1, as MySQL 5.6 and 5.7 builds often do: OpenSSL 3 on this side
// refuses it, and the text says why and what to do. Without TLS the same server is reached.
TEST_F(ConnectionTlsTest, ServerOfferingOnlyOldTlsVersionsIsRefusedWithTheReason) {
  SandboxServer oldTls(SandboxServer::Options{certificates_->dir(), false, "", "TLSv1.1"});
  oldTls.exec(std::string("create user '") + kUser + "'@'127.0.0.1' identified by '" + kPassword +
              "'; grant all on icdat.* to '" + kUser + "'@'127.0.0.1'");
  for (const char* mode : {"required", "verify"}) {
    Connection connection(settings(oldTls.settings(), mode), systemPlatform(),
                          systemConnectionProbes());
    EXPECT_EQ(errorText([&] { connection.connect(); }),
              "MySQL50Connection1 : TLS/SSL error: the server offers only TLS versions older than "
              "1.2 (TLS 1.0 or 1.1), which this machine refuses as insecure. Enable TLS 1.2 or 1.3 "
              "on the server (MySQL 5.7.28, 8.0 or later, MariaDB 10.2 or later), or reach it "
              "through an SSH tunnel to a local port.")
        << mode;
    EXPECT_FALSE(connection.connected()) << mode;
  }
  Connection plain(settings(oldTls.settings(), "off"), systemPlatform(), systemConnectionProbes());
  plain.connect();
  EXPECT_TRUE(sessionCipher(plain).empty());
}

TEST_F(ConnectionTlsTest, VerifyWithoutSslCaTrustsTheSystemsCertificates) {
  ConnectionSettings noCa = onTlsServer("verify");
  noCa.sslCa = "";
  {
    // OpenSSL's default trust store is the file that SSL_CERT_FILE names.
    ScopedEnvironment store("SSL_CERT_FILE", certificates_->file("other-ca.pem"));
    Connection connection(noCa, systemPlatform(), systemConnectionProbes());
    EXPECT_EQ(errorText([&] { connection.connect(); }), kUntrusted);
  }
  ScopedEnvironment store("SSL_CERT_FILE", certificates_->file("ca.pem"));
  Connection connection(noCa, systemPlatform(), systemConnectionProbes());
  connection.connect();
  EXPECT_FALSE(sessionCipher(connection).empty());
}

TEST_F(ConnectionTlsTest, ClientCertificateIsSentWhenConfigured) {
  ConnectionSettings s = onTlsServer("verify");
  s.userName = kCertUser;
  s.sslCert = certificates_->file("client-cert.pem");
  s.sslKey = certificates_->file("client-key.pem");
  Connection connection(s, systemPlatform(), systemConnectionProbes());
  connection.connect();
  Result result = connection.select("select current_user()");
  EXPECT_STREQ(mysql_fetch_row(result.get())[0], "pv_cert@127.0.0.1");
  EXPECT_FALSE(sessionCipher(connection).empty());
}

// The whole program, as a cron job or the service runs it: Datenbank.ini asks for a verified
// connection and names a password file, which a service finds in its credentials directory.
TEST_F(ConnectionTlsTest, OnceExportsOverAVerifiedConnectionAndMarksNothingWhenRefused) {
  TempDir program, credentials;
  const test::ProgramFolder folder{program.str(), program.file("export")};
  const std::string& exportDir = folder.exportDir();
  folder.createDirectories();
  folder.writeKonfig();
  // Beside the program a stale password, in the credentials directory the right one.
  writeFileBytes(program.file("dbpassword"), "Falsch-0815\n");
  writeFileBytes(credentials.file("dbpassword"), std::string(kPassword) + "\n");
  for (const TempDir* dir : {&program, &credentials}) {
    std::filesystem::permissions(dir->file("dbpassword"), std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_write);
  }
  const auto writeDatenbankIni = [&](const std::string& ca) {
    folder.writeDatenbank(
        {.port = tlsServer_->port(),
         .userName = kUser,
         .furtherKeys = {{"PasswordFile", "dbpassword"}, {"SslMode", "verify"}, {"SslCa", ca}}});
  };
  struct Run {
    int exitCode;
    std::string out, err;
  };
  const auto run = [&](bool asService) {
    const std::string environment = asService ? "env CREDENTIALS_DIRECTORY=" + credentials.str()
                                              : std::string("env -u CREDENTIALS_DIRECTORY");
    const test::CommandResult ran = test::runCommand(environment + " " + PUNCHVANE_EXECUTABLE +
                                                     " --once --dir " + program.str());
    Run result{ran.exitCode, ran.out, ran.err};
    EXPECT_EQ((result.out + result.err).find(kPassword), std::string::npos);
    EXPECT_EQ((result.out + result.err).find("Falsch"), std::string::npos);
    return result;
  };
  const auto marker = [&] {
    Connection connection(onTlsServer("verify"), systemPlatform(), systemConnectionProbes());
    Result result = connection.select("select sensorid from checkinout");
    return std::string(mysql_fetch_row(result.get())[0]);
  };
  tlsServer_->exec(
      "truncate table icdat.checkinout; truncate table icdat.userinfo;"
      "insert into icdat.userinfo (userid, badgenumber, Name, Gender) values (1, '1234', 'A', 'x');"
      "insert into icdat.checkinout (userid, checktime, checktype, verifycode, SN, sensorid, "
      "WorkCode, Reserved, Memoinfo) values (1, '2012-11-05 07:03:09', 'I', 1, 'SN0001', '0', "
      "'', '', 'memo')");

  writeDatenbankIni(certificates_->file("other-ca.pem"));
  Run result = run(/*asService=*/true);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, std::string(kUntrusted) + "\n");
  EXPECT_EQ(marker(), "0");

  writeDatenbankIni(certificates_->file("ca.pem"));
  result = run(/*asService=*/false);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err,
            "MySQL50Connection1 : Access denied for user 'pv_tls'@'127.0.0.1' (using password: "
            "YES)\n");
  EXPECT_EQ(marker(), "0");
  EXPECT_FALSE(std::filesystem::exists(exportDir + "/buchungen.txt"));

  result = run(/*asService=*/true);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "lines written: 1, rows exported: 1, rows failed: 0, export file: " +
                            exportDir + "/buchungen.txt\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(readFileBytes(exportDir + "/buchungen.txt"), "12-11-05 07:03  1234 01 0000000000\r\n");
  EXPECT_EQ(marker(), "999");
}

}  // namespace
}  // namespace punchvane
