#include "db/trust_store.h"

namespace punchvane {

// Schannel checks the server's certificate against the Windows certificate store by itself.
std::optional<TrustStore> systemTrustStore() { return std::nullopt; }

}  // namespace punchvane
