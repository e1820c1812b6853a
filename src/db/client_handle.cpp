#include "db/client_handle.h"

#include <mutex>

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

void initialiseClientLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

}  // namespace

ClientHandle newClientHandle() {
  initialiseClientLibrary();
  ClientHandle handle(mysql_init(nullptr));
  if (!handle) return handle;
  mysql_optionsv(handle.get(), MYSQL_OPT_CONNECT_TIMEOUT, &kConnectTimeoutSeconds);
  mysql_optionsv(handle.get(), MYSQL_OPT_READ_TIMEOUT, &kReadTimeoutSeconds);
  mysql_optionsv(handle.get(), MYSQL_OPT_WRITE_TIMEOUT, &kWriteTimeoutSeconds);
  return handle;
}

}  // namespace punchvane
