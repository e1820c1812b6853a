#include "db/connection_tls.h"

#include <errmsg.h>

#include <optional>

#include "db/client_handle.h"
#include "db/connect_failure.h"
#include "db/trust_store.h"

namespace punchvane {

namespace {

constexpr const char* kCurrentTlsVersions = "TLSv1.2,TLSv1.3";
constexpr const char* kOldTlsVersions = "TLSv1.0,TLSv1.1";
constexpr const char* kOldTlsCiphers = "DEFAULT:@SECLEVEL=0";
constexpr const char* kOldTlsProbeUser = "punchvane-tls-version-probe";

// Whether a login reaches the server over TLS of `versions` (with `ciphers` when given): a login
// as a user that does not exist, without password or certificate check, which the server itself
// then refuses. No setting's secret is sent.
bool reachesServerOverTls(const char* host, unsigned int port, const char* socketPath,
                          const char* versions, const char* ciphers) {
  ClientHandle probe = newClientHandle();
  if (!probe) return false;
  const my_bool on = 1;
  const my_bool off = 0;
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

}  // namespace

void requestTls(MYSQL* handle, SslMode mode, const ConnectionSettings& settings) {
  if (mode == SslMode::Off) return;
  const my_bool on = 1;
  const my_bool verify = mode == SslMode::Verify ? 1 : 0;
  mysql_optionsv(handle, MYSQL_OPT_SSL_ENFORCE, &on);
  mysql_optionsv(handle, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
  // Given a CA, the library checks the chain even without the verify flag; required promises
  // no check, so the CA goes only with verify.
  if (mode == SslMode::Verify) {
    if (!settings.sslCa.empty()) {
      mysql_optionsv(handle, MYSQL_OPT_SSL_CA, settings.sslCa.c_str());
    } else if (const std::optional<TrustStore> store = systemTrustStore()) {
      // Without SslCa the system's trusted CAs decide, and nothing else (trust_store.h).
      if (!store->caFile.empty()) mysql_optionsv(handle, MYSQL_OPT_SSL_CA, store->caFile.c_str());
      if (!store->caPath.empty()) {
        mysql_optionsv(handle, MYSQL_OPT_SSL_CAPATH, store->caPath.c_str());
      }
    }
  }
  if (!settings.sslCert.empty()) {
    mysql_optionsv(handle, MYSQL_OPT_SSL_CERT, settings.sslCert.c_str());
  }
  if (!settings.sslKey.empty()) {
    mysql_optionsv(handle, MYSQL_OPT_SSL_KEY, settings.sslKey.c_str());
  }
}

bool offersOnlyOldTls(const char* host, unsigned int port, const char* socketPath) {
  return !reachesServerOverTls(host, port, socketPath, kCurrentTlsVersions, nullptr) &&
         reachesServerOverTls(host, port, socketPath, kOldTlsVersions, kOldTlsCiphers);
}

}  // namespace punchvane
