// The line order's collation on Linux: ICU's collator, tailored and wrapped so that it gives the
// order Windows gives lines with CompareStringEx(NORM_IGNORECASE), the order of the Windows
// program (windows_collation.cpp asks Windows itself). tests/platform/line_order_cases.h holds
// the lines both are checked against.
#include "platform/icu_collation.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace punchvane {

namespace {

// Windows' weights for the characters of Windows-1252 where ICU's root collation differs (the
// characters a line can hold), appended to the locale's own tailoring:
//   - blanks, punctuation and symbols in Windows' order, all before the digits (ICU orders them
//     in other groups, puts µ among the Greek letters and makes U+00A0 a variant of the blank);
//   - ¼ ½ ¾ between 0 and 1; ¹ ² ³ the digits' variants, told apart only after every accent
//     (Windows weighs them as a kind of letter case that NORM_IGNORECASE keeps; see
//     WordSortParts::caseWeights);
//   - the accented letters in Windows' order of accents (ª and º first, then acute, grave,
//     circumflex, diaeresis, tilde, ring, stroke);
//   - æ œ þ ß exactly as ae oe th ss (ICU makes them letters of their own, or ß an accented ss);
//   - ™ a letter between t and u.
// The word-sort characters (hyphen, apostrophe, dashes) are taken out before the collator sees a
// line (see WordSortParts).
constexpr char16_t kWindowsOrderRules[] =
    u"&' ' < '\u00A0' < '!' < '\"' < '#' < '$' < '%' < '&' < '(' < ')' < '*' < ',' "
    u"< '.' < '/' < ':' < ';' < '?' < '@' < '[' < '\\' < ']' < '^' < '_' < '`' < '{' < '|' "
    u"< '}' < '~' < '\u00A1' < '\u00A6' < '\u00A8' < '\u00AF' < '\u00B4' < '\u00B8' "
    u"< '\u00BF' < '\u02DC' < '\u2018' < '\u2019' < '\u201A' < '\u201C' < '\u201D' "
    u"< '\u201E' < '\u2039' < '\u203A' < '\u00A2' < '\u00A3' < '\u00A4' < '\u00A5' "
    u"< '\u20AC' < '+' < '<' < '=' < '>' < '\u00B1' < '\u00AB' < '\u00BB' < '\u00D7' "
    u"< '\u00F7' < '\u00A7' < '\u00A9' < '\u00AC' < '\u00AE' < '\u00B0' < '\u00B5' "
    u"< '\u00B6' < '\u00B7' < '\u2026' < '\u2020' < '\u2021' < '\u2022' < '\u2030' "
    u"&'^' = '\u02C6' "
    u"&0 < '\u00BC' < '\u00BD' < '\u00BE' "
    u"&1 <<< '\u00B9' &2 <<< '\u00B2' &3 <<< '\u00B3' "
    u"&a << '\u00AA' << '\u00E1' <<< '\u00C1' << '\u00E0' <<< '\u00C0' "
    u"<< '\u00E2' <<< '\u00C2' << '\u00E4' <<< '\u00C4' << '\u00E3' <<< '\u00C3' "
    u"<< '\u00E5' <<< '\u00C5' "
    u"&c << '\u00E7' <<< '\u00C7' "
    u"&d << '\u00F0' <<< '\u00D0' "
    u"&e << '\u00E9' <<< '\u00C9' << '\u00E8' <<< '\u00C8' << '\u00EA' <<< '\u00CA' "
    u"<< '\u00EB' <<< '\u00CB' "
    u"&f << '\u0192' <<< '\u0191' "
    u"&i << '\u00ED' <<< '\u00CD' << '\u00EC' <<< '\u00CC' << '\u00EE' <<< '\u00CE' "
    u"<< '\u00EF' <<< '\u00CF' "
    u"&n << '\u00F1' <<< '\u00D1' "
    u"&o << '\u00BA' << '\u00F3' <<< '\u00D3' << '\u00F2' <<< '\u00D2' "
    u"<< '\u00F4' <<< '\u00D4' << '\u00F6' <<< '\u00D6' << '\u00F5' <<< '\u00D5' "
    u"<< '\u00F8' <<< '\u00D8' "
    u"&s << '\u0161' <<< '\u0160' "
    u"&u << '\u00FA' <<< '\u00DA' << '\u00F9' <<< '\u00D9' << '\u00FB' <<< '\u00DB' "
    u"<< '\u00FC' <<< '\u00DC' "
    u"&y << '\u00FD' <<< '\u00DD' << '\u00FF' <<< '\u0178' "
    u"&z << '\u017E' <<< '\u017D' "
    u"&ae <<< '\u00E6' <<< '\u00C6' "
    u"&oe <<< '\u0153' <<< '\u0152' "
    u"&th <<< '\u00FE' <<< '\u00DE' "
    u"&ss <<< '\u00DF' "
    u"&t < '\u2122' ";

// Characters that Windows' word sort leaves out of the comparison of the letters and weighs only
// when everything else is equal, each by its position and its own weight: hyphen, apostrophe,
// en and em dash, and DEL.
int specialWeight(char16_t c) {
  switch (c) {
    case 0x007F:
      return 0x1D;
    case 0x0027:
      return 0x80;
    case 0x002D:
      return 0x82;
    case 0x2013:
      return 0x89;
    case 0x2014:
      return 0x90;
    default:
      return 0;
  }
}

// How many of Windows' letter weights a character gives: two for those it reads as two letters
// (ß æ Æ œ Œ þ Þ), none for the soft hyphen, which it ignores.
int letterWeights(char16_t c) {
  switch (c) {
    case 0x00DF:
    case 0x00E6:
    case 0x00C6:
    case 0x0153:
    case 0x0152:
    case 0x00FE:
    case 0x00DE:
      return 2;
    case 0x00AD:
      return 0;
    default:
      return 1;
  }
}

// ª º ¹ ² ³: Windows' superscript "case", which NORM_IGNORECASE does not ignore.
bool isSuperscript(char16_t c) {
  return c == 0x00AA || c == 0x00BA || c == 0x00B9 || c == 0x00B2 || c == 0x00B3;
}

// A line taken apart as Windows' word sort weighs it: the text without its word-sort characters
// (for the collator), the case weights of its letters (2 plain, 6 superscript, trailing 2s
// dropped), and the word-sort characters, each as its position among the letter weights (counted
// down from 0xFFFF, so a later one sorts first) and its weight.
struct WordSortParts {
  std::u16string letters;
  std::string caseWeights;
  std::string specials;
};

bool isAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool isAsciiLetterOrDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// An ASCII text without its word-sort characters, into `letters` (room for all of `text`);
// returns their count.
size_t asciiLetters(std::string_view text, char* letters) {
  size_t count = 0;
  for (const char c : text) {
    if (specialWeight(static_cast<char16_t>(c)) == 0) letters[count++] = c;
  }
  return count;
}

// The weights of an ASCII text's word-sort characters, as WordSortParts has them (ASCII has no
// letter of two weights and no superscript).
std::string asciiSpecials(std::string_view text) {
  std::string specials;
  unsigned position = 0;
  for (const char c : text) {
    if (const int weight = specialWeight(static_cast<char16_t>(c))) {
      const unsigned key = 0xFFFF - position;
      specials += static_cast<char>(key >> 8);
      specials += static_cast<char>(key & 0xFF);
      specials += static_cast<char>(weight);
    } else {
      ++position;
    }
  }
  return specials;
}

bool hasWordSortWeights(std::u16string_view text) {
  for (const char16_t c : text) {
    if (specialWeight(c) != 0 || isSuperscript(c)) return true;
  }
  return false;
}

void splitForWordSort(std::u16string_view text, WordSortParts& parts) {
  parts.letters.clear();
  parts.caseWeights.clear();
  parts.specials.clear();
  unsigned position = 0;
  for (const char16_t c : text) {
    if (const int weight = specialWeight(c)) {
      const unsigned key = 0xFFFF - position;
      parts.specials += static_cast<char>(key >> 8);
      parts.specials += static_cast<char>(key & 0xFF);
      parts.specials += static_cast<char>(weight);
      continue;
    }
    parts.letters += c;
    const int count = letterWeights(c);
    position += static_cast<unsigned>(count);
    parts.caseWeights.append(static_cast<size_t>(count), isSuperscript(c) ? '\x06' : '\x02');
  }
  while (!parts.caseWeights.empty() && parts.caseWeights.back() == '\x02') {
    parts.caseWeights.pop_back();
  }
}

int sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

class IcuCollation : public Collation {
 public:
  // The collator is built at the first comparison that needs it: building the tailoring from
  // its rules takes ICU's rule builder into memory (about 4 MB of its code and data), and a merge
  // of lines that differ only in digits and blanks never asks.
  explicit IcuCollation(std::string icuLocale) : icuLocale_(std::move(icuLocale)) {}
  ~IcuCollation() override {
    if (collator_ != nullptr) ucol_close(collator_);
  }
  IcuCollation(const IcuCollation&) = delete;
  IcuCollation& operator=(const IcuCollation&) = delete;

  // UTF-8 lines are ASCII in practice (LineOrder hands others over as UTF-16): the collator
  // compares them without their word-sort characters, and those decide only between lines
  // equal without them.
  int compareUtf8(std::string_view a, std::string_view b) const override {
    if (isAscii(a) && isAscii(b)) {
      // What the lines share up to the last blank or punctuation before their first difference
      // weighs the same in both: only the rest goes to the collator (no contraction or
      // expansion spans a blank or punctuation).
      size_t shared = 0;
      while (shared < a.size() && shared < b.size() && a[shared] == b[shared]) ++shared;
      while (shared > 0 && isAsciiLetterOrDigit(a[shared - 1])) --shared;
      const std::string_view restA = a.substr(shared);
      const std::string_view restB = b.substr(shared);
      // Lines are short: their letters fit on the stack, longer ones go to the heap.
      constexpr size_t kOnStack = 256;
      char stackA[kOnStack];
      char stackB[kOnStack];
      std::string heapA;
      std::string heapB;
      char* lettersA = stackA;
      char* lettersB = stackB;
      if (restA.size() > kOnStack) {
        heapA.resize(restA.size());
        lettersA = heapA.data();
      }
      if (restB.size() > kOnStack) {
        heapB.resize(restB.size());
        lettersB = heapB.data();
      }
      const size_t countA = asciiLetters(restA, lettersA);
      const size_t countB = asciiLetters(restB, lettersB);
      if (const int byLetters = collateUtf8({lettersA, countA}, {lettersB, countB})) {
        return byLetters;
      }
      return sign(asciiSpecials(a).compare(asciiSpecials(b)));
    }
    thread_local std::u16string left;
    thread_local std::u16string right;
    if (!utf16FromUtf8(a, left) || !utf16FromUtf8(b, right)) {
      throw std::runtime_error("Unable to compare lines");
    }
    return compareUtf16(left, right);
  }

  int compareUtf16(std::u16string_view a, std::u16string_view b) const override {
    if (!hasWordSortWeights(a) && !hasWordSortWeights(b)) return collate(a, b);
    thread_local WordSortParts left;
    thread_local WordSortParts right;
    splitForWordSort(a, left);
    splitForWordSort(b, right);
    if (const int byLetters = collate(left.letters, right.letters)) return byLetters;
    if (const int byCase = left.caseWeights.compare(right.caseWeights)) return sign(byCase);
    return sign(left.specials.compare(right.specials));
  }

  // The collator's key of the letters, then (each after a zero byte, which no key of the
  // collator holds) the case weights and the word-sort characters' weights: keys compare as
  // compareUtf16 does.
  std::string sortKey(std::u16string_view text) const override {
    WordSortParts parts;
    splitForWordSort(text, parts);
    std::string key = collatorKey(parts.letters);
    if (!parts.caseWeights.empty() || !parts.specials.empty()) {
      key += '\0';
      key += parts.caseWeights;
      key += '\0';
      key += parts.specials;
    }
    return key;
  }

 private:
  int collateUtf8(std::string_view a, std::string_view b) const {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        ucol_strcollUTF8(collator(), a.data(), static_cast<int32_t>(a.size()), b.data(),
                         static_cast<int32_t>(b.size()), &status);
    if (U_FAILURE(status)) throw std::runtime_error("Unable to compare lines");
    return sign(result);
  }

  int collate(std::u16string_view a, std::u16string_view b) const {
    return sign(ucol_strcoll(
        collator(), reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
        reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size())));
  }

  std::string collatorKey(std::u16string_view text) const {
    std::string key(64, '\0');
    for (;;) {
      const int32_t needed =
          ucol_getSortKey(collator(), reinterpret_cast<const UChar*>(text.data()),
                          static_cast<int32_t>(text.size()), reinterpret_cast<uint8_t*>(key.data()),
                          static_cast<int32_t>(key.size()));
      if (needed <= 0) throw std::runtime_error("Unable to build a sort key");
      if (static_cast<size_t>(needed) <= key.size()) {
        key.resize(static_cast<size_t>(needed) - 1);  // without ICU's terminating zero byte
        return key;
      }
      key.resize(static_cast<size_t>(needed));
    }
  }

  // UTF-8 as UTF-16; false for bytes that are no UTF-8.
  static bool utf16FromUtf8(std::string_view text, std::u16string& out) {
    out.resize(text.size());
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length,
                  text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return false;
    out.resize(static_cast<size_t>(length));
    return true;
  }

  // The collator, built at the first call; raises "Unable to open the collation for ..." (and
  // tries again at the next call) when ICU cannot build it.
  UCollator* collator() const {
    std::call_once(opened_, [this] { collator_ = openTailored(icuLocale_); });
    return collator_;
  }

  static UCollator* openTailored(const std::string& icuLocale) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* tailored = nullptr;
    UCollator* localeCollator = ucol_open(icuLocale.c_str(), &status);
    if (U_SUCCESS(status)) {
      int32_t length = 0;
      const UChar* localeRules = ucol_getRules(localeCollator, &length);
      std::u16string rules(reinterpret_cast<const char16_t*>(localeRules),
                           static_cast<size_t>(length));
      rules += kWindowsOrderRules;
      UParseError parseError{};
      tailored = ucol_openRules(reinterpret_cast<const UChar*>(rules.data()),
                                static_cast<int32_t>(rules.size()), UCOL_DEFAULT,
                                UCOL_DEFAULT_STRENGTH, &parseError, &status);
    }
    if (localeCollator != nullptr) ucol_close(localeCollator);
    if (U_SUCCESS(status)) ucol_setAttribute(tailored, UCOL_STRENGTH, UCOL_SECONDARY, &status);
    if (U_SUCCESS(status)) {
      ucol_setAttribute(tailored, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    }
    if (U_FAILURE(status)) {
      if (tailored != nullptr) ucol_close(tailored);
      throw std::runtime_error("Unable to open the collation for \"" + icuLocale +
                               "\": " + u_errorName(status));
    }
    return tailored;
  }

  const std::string icuLocale_;
  mutable std::once_flag opened_;
  mutable UCollator* collator_ = nullptr;
};

}  // namespace

std::unique_ptr<Collation> openIcuCollation(const std::string& icuLocale) {
  return std::make_unique<IcuCollation>(icuLocale);
}

}  // namespace punchvane
