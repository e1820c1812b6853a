#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "db/trust_store.h"

namespace punchvane {

namespace {

// OpenSSL's default store on Debian, and the variables with which OpenSSL lets a process name
// another.
constexpr const char* kDefaultCaFile = "/usr/lib/ssl/cert.pem";
constexpr const char* kDefaultCaPath = "/usr/lib/ssl/certs";
constexpr const char* kCaFileVariable = "SSL_CERT_FILE";
constexpr const char* kCaPathVariable = "SSL_CERT_DIR";

std::string fromEnvironment(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

}  // namespace

// Connector/C 3.4 (MariaDB 11.4 and later) accepts a certificate that no trusted CA signed when
// the server proves that it knows the user's password, unless a CA was named: named, the store
// is the only judge, as with the older libraries.
// Of the two, only what exists is named (the library refuses a store it cannot open); with
// neither, the file is named all the same, and no certificate is trusted.
std::optional<TrustStore> systemTrustStore() {
  TrustStore store{fromEnvironment(kCaFileVariable, kDefaultCaFile),
                   fromEnvironment(kCaPathVariable, kDefaultCaPath)};
  std::error_code ignored;
  const bool fileThere = std::filesystem::is_regular_file(store.caFile, ignored);
  const bool pathThere = std::filesystem::is_directory(store.caPath, ignored);
  if (!pathThere) store.caPath.clear();
  if (!fileThere && pathThere) store.caFile.clear();
  return store;
}

}  // namespace punchvane
