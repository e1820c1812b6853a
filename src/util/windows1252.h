// Windows-1252, the 8-bit text of the settings files, to and from UTF-8, the text of the windows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace punchvane {

// The Unicode character of a byte: for 80 to 9F the one Windows-1252 gives it, and for the five
// bytes the code page leaves unused (81, 8D, 8F, 90, 9D) the control character of the same number
// (windows1252IsUnused() tells them); every other byte is its own code point.
char32_t windows1252CodePoint(unsigned char byte);
inline bool windows1252IsUnused(unsigned char byte) {
  return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

// Each byte as the character Windows-1252 gives it. The five bytes the code page leaves unused
// (81, 8D, 8F, 90, 9D) become the control characters of the same number, so that every byte
// string comes back unchanged through windows1252FromUtf8().
std::string utf8FromWindows1252(std::string_view bytes);

// The Windows-1252 bytes of a UTF-8 text; std::nullopt when it holds a character the code page
// does not have, or is not valid UTF-8.
std::optional<std::string> windows1252FromUtf8(std::string_view utf8);

}  // namespace punchvane
