// The words behind "Server connect failed.": where a connect that could not reach the server
// went, and why.
#pragma once

#include <string>

namespace punchvane {

// The socket path, host and port (the client library's default port for 0), or, for "localhost"
// and the empty name, the library's default socket.
std::string connectTarget(const std::string& hostName, unsigned int port, bool socket);

// Why the server could not be reached, from the client library's error number and text: the
// system's reason in words where the text ends in an error number, else the library's text.
std::string unreachableReason(unsigned int error, const char* libraryText, const std::string& host,
                              unsigned int port, bool socket);

}  // namespace punchvane
