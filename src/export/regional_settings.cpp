#include "export/regional_settings.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace punchvane {

namespace {

// One conversion of a strftime format: "%", optional flags and width, an optional E or O
// modifier, then the conversion letter.
struct Conversion {
  char letter = 0;
  bool unpadded = false;  // the "-" or "_" flag: no leading zero
  size_t length = 0;      // characters taken from the format, "%" included
};

std::optional<Conversion> readConversion(std::string_view format, size_t pos) {
  Conversion c;
  size_t i = pos + 1;
  while (i < format.size() && std::string_view("-_0^#").find(format[i]) != std::string_view::npos) {
    if (format[i] == '-' || format[i] == '_') c.unpadded = true;
    ++i;
  }
  while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
  if (i < format.size() && (format[i] == 'E' || format[i] == 'O')) ++i;
  if (i >= format.size()) return std::nullopt;
  c.letter = format[i];
  c.length = i + 1 - pos;
  return c;
}

// The shorthand conversions of a format written out, so that one scan sees every field.
std::string expandShorthands(std::string_view format, std::string_view ampmFormat) {
  std::string out;
  for (size_t i = 0; i < format.size();) {
    if (format[i] != '%') {
      out += format[i++];
      continue;
    }
    const std::optional<Conversion> c = readConversion(format, i);
    if (!c) {
      out.append(format.substr(i));
      break;
    }
    switch (c->letter) {
      case 'D':
        out += "%m/%d/%y";
        break;
      case 'F':
        out += "%Y-%m-%d";
        break;
      case 'T':
        out += "%H:%M:%S";
        break;
      case 'R':
        out += "%H:%M";
        break;
      case 'r':
        out += ampmFormat.empty() ? std::string_view("%I:%M:%S %p") : ampmFormat;
        break;
      default:
        out.append(format.substr(i, c->length));
        break;
    }
    i += c->length;
  }
  return out;
}

bool isTrimmed(char c) { return c == ' ' || c == ',' || c == '\t'; }

// The d/M/y pattern of a D_FMT text, or std::nullopt when the text has a field that a short date
// cannot show or lacks the day, the month or the year.
std::optional<std::string> shortDatePatternFromFormat(std::string_view dateFormat) {
  const std::string format = expandShorthands(dateFormat, {});
  std::string pattern;
  bool day = false;
  bool month = false;
  bool year = false;
  for (size_t i = 0; i < format.size();) {
    if (format[i] != '%') {
      pattern += format[i++];
      continue;
    }
    const std::optional<Conversion> c = readConversion(format, i);
    if (!c) return std::nullopt;
    i += c->length;
    switch (c->letter) {
      case 'd':
        pattern += c->unpadded ? "d" : "dd";
        day = true;
        break;
      case 'e':
        pattern += "d";
        day = true;
        break;
      case 'm':
        pattern += c->unpadded ? "M" : "MM";
        month = true;
        break;
      // A short date has no month names; the month number stands in for them.
      case 'b':
      case 'B':
      case 'h':
        pattern += "MM";
        month = true;
        break;
      case 'y':
        pattern += "yy";
        year = true;
        break;
      // The century followed by the two-digit year ("%C%y") makes a four-digit year.
      case 'C':
      case 'Y':
      case 'G':
        pattern += c->letter == 'C' ? "yy" : "yyyy";
        year = true;
        break;
      // A short date has no weekday; its separators are trimmed below.
      case 'a':
      case 'A':
        break;
      case '%':
        pattern += '%';
        break;
      default:
        return std::nullopt;
    }
  }
  if (!day || !month || !year) return std::nullopt;
  size_t first = 0;
  while (first < pattern.size() && isTrimmed(pattern[first])) ++first;
  size_t last = pattern.size();
  while (last > first && isTrimmed(pattern[last - 1])) --last;
  return pattern.substr(first, last - first);
}

// Appends `value` with at least `width` digits, zero-filled.
void appendNumber(std::string& out, int value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
  out += buffer;
}

std::string shortDateText(const DateTime& value, const std::string& pattern) {
  std::string out;
  for (size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == c) ++run;
    switch (c) {
      case 'd':
        appendNumber(out, value.day, run >= 2 ? 2 : 1);
        break;
      case 'M':
        appendNumber(out, value.month, run >= 2 ? 2 : 1);
        break;
      case 'y':
        if (run >= 3) {
          appendNumber(out, value.year, 4);
        } else {
          appendNumber(out, value.year % 100, static_cast<int>(run));
        }
        break;
      default:
        out.append(run, c);
        break;
    }
    i += run;
  }
  return out;
}

}  // namespace

RegionalSettings RegionalSettings::german() {
  RegionalSettings settings;
  settings.shortDatePattern = "dd.MM.yyyy";
  settings.timeSeparator = ':';
  settings.hourLeadingZero = true;
  return settings;
}

RegionalSettings RegionalSettings::fromLocale(Platform& platform) {
  RegionalSettings settings;
  const std::optional<Platform::TimeFormats> formats = platform.localeTimeFormats();
  if (!formats) return settings;

  if (const std::optional<std::string> pattern = shortDatePatternFromFormat(formats->date)) {
    settings.shortDatePattern = *pattern;
  }

  const std::string timeFormat = expandShorthands(formats->time, formats->twelveHourTime);
  for (size_t i = 0; i < timeFormat.size();) {
    if (timeFormat[i] != '%') {
      ++i;
      continue;
    }
    const std::optional<Conversion> c = readConversion(timeFormat, i);
    if (!c) break;
    i += c->length;
    // The time text is always on the 24-hour clock; a 12-hour format only lends its separator and
    // its choice of leading zero.
    if (c->letter != 'H' && c->letter != 'I' && c->letter != 'k' && c->letter != 'l') continue;
    settings.hourLeadingZero = (c->letter == 'H' || c->letter == 'I') && !c->unpadded;
    const unsigned char next = i < timeFormat.size() ? timeFormat[i] : 0;
    // Only a single-byte character can be the separator; anything else keeps the default.
    if (next != 0 && next != '%' && next < 0x80) settings.timeSeparator = static_cast<char>(next);
    break;
  }
  return settings;
}

std::string timeText(const DateTime& value, const RegionalSettings& settings) {
  std::string out;
  appendNumber(out, value.hour, settings.hourLeadingZero ? 2 : 1);
  out += settings.timeSeparator;
  appendNumber(out, value.minute, 2);
  out += settings.timeSeparator;
  appendNumber(out, value.second, 2);
  return out;
}

std::string dateTimeText(const DateTime& value, const RegionalSettings& settings) {
  std::string out = shortDateText(value, settings.shortDatePattern);
  if (value.hour == 0 && value.minute == 0 && value.second == 0) return out;
  out += ' ';
  out += timeText(value, settings);
  return out;
}

}  // namespace punchvane
