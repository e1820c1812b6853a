// The order of a locale's collation, as the line order uses it: Windows' order of
// CompareStringEx with NORM_IGNORECASE (letter case ignored, accents weighed, blanks and
// punctuation before digits and letters, hyphens and apostrophes weighed only where all else is
// equal). Windows asks the system (windows_collation.cpp); Linux gives the same order with a
// tailored ICU collator (icu_collation.cpp). Opened through Platform::openCollation.
#pragma once

#include <string>
#include <string_view>

namespace punchvane {

class Collation {
 public:
  virtual ~Collation() = default;
  // <0, 0, >0 as `a` sorts before, equal to or after `b`. Raises std::runtime_error "Unable to
  // compare lines" when the collator fails.
  virtual int compareUtf8(std::string_view a, std::string_view b) const = 0;
  virtual int compareUtf16(std::u16string_view a, std::u16string_view b) const = 0;
  // The sort key of `text`, without a terminating zero byte. Raises std::runtime_error "Unable to
  // build a sort key" when the collator fails.
  virtual std::string sortKey(std::u16string_view text) const = 0;
};

}  // namespace punchvane
