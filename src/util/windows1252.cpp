/*
 * Converts text between Windows-1252 and UTF-8 by way of code points, one character at a time.
 * Both directions use kHighControls, one by index and the other by search, so a changed entry
 * changes both alike.
 */
#include "util/windows1252.h"

#include <cstdint>

namespace punchvane {

namespace {

// The characters of the bytes 80 to 9F; the others are their own Unicode code points.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Three bytes are enough because the largest code point in the table is 0x2122. For example,
// 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Code points 0x80 to 0x9F pass only if the table lists them: 0x81 gives byte 81, but 0x80 gives
// nothing, as byte 80 stands for 0x20AC.
std::optional<char> byteOf(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i) {
    if (kHighControls[i] == c) return static_cast<char>(0x80 + i);
  }
  return std::nullopt;
}

}  // namespace

char32_t windows1252CodePoint(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : byte;
}

std::string utf8FromWindows1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char b : bytes) appendUtf8(out, windows1252CodePoint(static_cast<unsigned char>(b)));
  return out;
}

std::optional<std::string> windows1252FromUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    size_t length = 0;
    char32_t c = 0;
    if (lead < 0x80) {
      length = 1;
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      c = lead & 0x0F;
    } else {
      return std::nullopt;  // four-byte characters lie far outside the code page
    }
    // A character cut off by the end of the text fails here, before the loop would read past it.
    if (i + length > utf8.size()) return std::nullopt;
    // Each following byte adds six bits: E2 82 AC goes from 0x02 through 0x82 to 0x20AC, which
    // byteOf() turns into byte 80.
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    const std::optional<char> byte = byteOf(c);
    if (!byte) return std::nullopt;
    out += *byte;
    i += length;
  }
  return out;
}

}  // namespace punchvane
