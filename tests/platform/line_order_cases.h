// Lines in the line order of buchungen.txt, for the test of each platform's collation: Windows
// asks the system (tests/platform/windows_platform_test.cpp, under Wine), Linux has its tailored
// ICU collator (tests/platform/line_order_test.cpp, which also runs on Windows).
//
// The order is Windows' CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE) under a German user
// locale (code page 1252: the lines are Windows-1252 bytes), as Wine 8 gives it with
// LANG=de_DE.UTF-8. Wine's sort tables (locale.nls) are Windows' own (sortdefault.nls), and its
// comparison weighs them as Windows does: first every letter's and digit's weight, then the
// accents, then the letter case that NORM_IGNORECASE keeps (superscripts), and last, by the
// default word sort, the hyphens and apostrophes with their positions. So a hyphen decides only
// between lines that are equal without it ("co-op" after "coop"), \xDF is "ss", and an umlaut is
// its letter with an accent. ICU's own order differs in exactly these points, which
// src/platform/icu_collation.cpp mends.
#pragma once

#include <string_view>

namespace punchvane::test {

struct OrderedLine {
  bool equalsPrevious;  // equal to the line before it under the order (letter case, \xDF and ss)
  std::string_view line;
};

// Ascending; a line equal to the one before it says so.
inline constexpr OrderedLine kLinesInOrder[] = {
    // Nothing sorts before the empty line; hyphens and apostrophes alone weigh less than a blank.
    {false, ""},
    {false, "'"},
    {false, "-"},
    {false, "--"},
    // Blanks before digits; a shorter line before the lines it begins.
    {false, " "},
    {false, "  "},
    {false, " 1"},
    {false, "0"},
    {false, "00"},
    {false, "01"},
    {false, "1"},
    // Hyphens and apostrophes count only where the rest is equal (Windows' word sort): then a
    // line without them first, a later one before an earlier one, an apostrophe before a hyphen.
    {false, "1-"},
    {false, "'1"},
    {false, "-1"},
    {false, "1 0"},
    {false, "10"},
    {false, "1'0"},
    {false, "1-0"},
    {false, "10 "},
    // Kestrolan lines: digits, blanks and hyphens in fixed places; a blank before a digit.
    {false, "13-01-01 07:00   042 01 0000000000"},
    {false, "13-0101 07:00  0042 01 0000000000"},
    {false, "13-01-01 07:00  0042 01 0000000000"},
    {false, "13-01-01 07:00  0042 01 0000000001"},
    {false, "13-01-01 07:00  0042 02 0000000000"},
    {false, "13-01-01 07:00  0043 01 0000000000"},
    {false, "13-01-01 08:00  0001 01 0000000000"},
    {false, "13-01-0107:00  0042 01 0000000000"},
    {false, "2"},
    {false, "9"},
    // Letter case is no difference; umlauts right after their letter, before any longer line.
    {false, "A"},
    {true, "a"},
    {false, "\xC4"},
    {true, "\xE4"},
    {false, "a b"},
    {false, "ab"},
    {true, "AB"},
    {false, "ab'"},
    {false, "ab-"},
    {false, "a'b"},
    {false, "a-b"},
    {false, "a-'b"},
    {false, "a--b"},
    {false,
     "\xE4"
     "b"},
    {false, "Abc"},
    {true, "abc"},
    {false, "a-c"},
    {false, "ae"},
    {false, "af"},
    {false, "co op"},
    {false, "coop"},
    {true, "Coop"},
    {false, "co'op"},
    {false, "co-op"},
    // Accents: acute before grave.
    {false, "e"},
    {false, "\xE9"},
    {false, "\xE8"},
    // An umlaut is its letter with an accent, not the letter and an e.
    {false, "Mueller"},
    {false, "Muller"},
    {false, "M\xFCller"},
    {true, "M\xDCLLER"},
    {false, "Mzller"},
    {false, "o"},
    {false, "\xF6"},
    {false, "ol"},
    {true, "OL"},
    {false, "\xD6l"},
    // \xDF (sharp s) is exactly ss.
    {false, "ss"},
    {true, "SS"},
    {true, "\xDF"},
    {false, "\xDFt"},
    {true, "sst"},
    {false, "Strase"},
    {false, "Strasse"},
    {true, "STRASSE"},
    {true,
     "Stra\xDF"
     "e"},
    {false, "Strassf"},
    {false, "u"},
    {false, "\xFC"},
    {true, "\xDC"},
    {false, "ue"},
    {false, "uf"},
    {false, "Z"},
    {true, "z"},
};

}  // namespace punchvane::test
