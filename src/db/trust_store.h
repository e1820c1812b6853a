// Where the system keeps the certificate authorities it trusts, for a verified connection whose
// settings name no CA of their own.
#pragma once

#include <optional>
#include <string>

namespace punchvane {

struct TrustStore {
  std::string caFile;  // a file of PEM certificates
  std::string caPath;  // a folder of hashed PEM certificates
};

// The system's trust store when the client library must be told it, so that the server's
// certificate is checked against it and against nothing else; none where the library finds the
// system's own store by itself and trusts only that.
std::optional<TrustStore> systemTrustStore();

}  // namespace punchvane
