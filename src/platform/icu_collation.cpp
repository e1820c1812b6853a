// The collation of every platform: ICU's collator.
#include "platform/icu_collation.h"

#include <unicode/ucol.h>
#include <unicode/utypes.h>

#include <cstdint>
#include <stdexcept>

namespace punchvane {

namespace {

class IcuCollation : public Collation {
 public:
  explicit IcuCollation(const std::string& icuLocale) {
    UErrorCode status = U_ZERO_ERROR;
    collator_ = ucol_open(icuLocale.c_str(), &status);
    if (U_SUCCESS(status)) ucol_setAttribute(collator_, UCOL_STRENGTH, UCOL_SECONDARY, &status);
    if (U_SUCCESS(status)) {
      ucol_setAttribute(collator_, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    }
    if (U_FAILURE(status)) {
      if (collator_ != nullptr) ucol_close(collator_);
      throw std::runtime_error("Unable to open the collation for \"" + icuLocale +
                               "\": " + u_errorName(status));
    }
  }
  ~IcuCollation() override { ucol_close(collator_); }
  IcuCollation(const IcuCollation&) = delete;
  IcuCollation& operator=(const IcuCollation&) = delete;

  int compareUtf8(std::string_view a, std::string_view b) const override {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        ucol_strcollUTF8(collator_, a.data(), static_cast<int32_t>(a.size()), b.data(),
                         static_cast<int32_t>(b.size()), &status);
    if (U_FAILURE(status)) throw std::runtime_error("Unable to compare lines");
    return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
  }

  int compareUtf16(std::u16string_view a, std::u16string_view b) const override {
    const UCollationResult result = ucol_strcoll(
        collator_, reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
        reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()));
    return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
  }

  std::string sortKey(std::u16string_view text) const override {
    std::string key(64, '\0');
    for (;;) {
      const int32_t needed = ucol_getSortKey(
          collator_, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
          reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
      if (needed <= 0) throw std::runtime_error("Unable to build a sort key");
      if (static_cast<size_t>(needed) <= key.size()) {
        key.resize(static_cast<size_t>(needed) - 1);  // without ICU's terminating zero byte
        return key;
      }
      key.resize(static_cast<size_t>(needed));
    }
  }

 private:
  UCollator* collator_ = nullptr;
};

}  // namespace

std::unique_ptr<Collation> openIcuCollation(const std::string& icuLocale) {
  return std::make_unique<IcuCollation>(icuLocale);
}

}  // namespace punchvane
