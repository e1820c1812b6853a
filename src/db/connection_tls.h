// TLS on the connection to the attendance database: what SslMode asks of the client library, and
// what a failed handshake says about the server.
#pragma once

#include <mysql.h>

#include "db/connection_settings.h"

namespace punchvane {

// The client library's own text when TLS is demanded from a server that does not offer it.
constexpr const char* kTlsNotOffered =
    "TLS/SSL error: SSL is required, but the server does not support it";

// The failure for a server that speaks only TLS 1.0 or 1.1 (offersOnlyOldTls).
inline constexpr const char* kOldTlsRefused =
    "TLS/SSL error: the server offers only TLS versions older than 1.2 (TLS 1.0 or 1.1), which "
    "this machine refuses as insecure. Enable TLS 1.2 or 1.3 on the server (MySQL 5.7.28, 8.0 or "
    "later, MariaDB 10.2 or later), or reach it through an SSH tunnel to a local port.";

// Asks the client library for the protection that `mode` stands for. Off sets nothing, so the
// connection is what it has always been.
void requestTls(MYSQL* handle, SslMode mode, const ConnectionSettings& settings);

// After a failed TLS handshake: whether the server speaks TLS 1.0 or 1.1 and nothing newer, which
// OpenSSL 3 refuses at its default security level while its own reason does not always say so
// (without a certificate check it may name the certificate instead). Two probes tell: one with
// TLS 1.2 and 1.3 only, one with 1.0 and 1.1 allowed, each a login as a user that does not exist,
// without password or certificate check, which the server itself then refuses; no setting's
// secret is sent. (Without a certificate check the library carries on in the clear with a server
// that offers no TLS at all; such a server reaches the first probe and so counts as no old-TLS
// server.)
bool offersOnlyOldTls(const char* host, unsigned int port, const char* socketPath);

}  // namespace punchvane
