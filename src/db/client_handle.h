// A handle of the client library, with every wait on the server bounded: the connection's own and
// the short-lived ones of the TLS probes.
#pragma once

#include <mysql.h>

#include <memory>

namespace punchvane {

// Owns a client handle while it is being connected.
struct HandleCloser {
  void operator()(MYSQL* handle) const { mysql_close(handle); }
};
using ClientHandle = std::unique_ptr<MYSQL, HandleCloser>;

// A new handle (the library initialised once per process) with the connect, read and write
// time-outs set; nullptr when the library cannot make one.
ClientHandle newClientHandle();

}  // namespace punchvane
