// Texts that must stay on one line (a journal line, a service status, a monitoring line).
#pragma once

#include <string>
#include <string_view>

namespace punchvane {

// `text` with every line break (CR or LF) read as a blank.
inline std::string oneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return line;
}

}  // namespace punchvane
