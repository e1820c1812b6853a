// Statement texts with ":name" parameters, as the queries keep them: cut into literal text and
// parameters once, filled in for every use.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace punchvane {

// One piece of a statement: literal text, then the parameter that follows it (empty after the
// last piece).
struct StatementPart {
  std::string text;   // sent as it stands
  std::string param;  // the parameter's name, without the colon
};

// Cuts `sql` into parts. A parameter is ":" followed by letters, digits or "_". Quoted literals
// and quoted names ('...', "...", `...`) are copied as they stand, so a colon inside them is no
// parameter; an unterminated quote runs to the end. Blanks, tabs and line ends at the end of the
// statement are dropped.
std::vector<StatementPart> splitStatement(std::string_view sql);

}  // namespace punchvane
