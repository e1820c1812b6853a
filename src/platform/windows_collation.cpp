// The line order's collation on Windows: CompareStringEx and LCMapStringEx with NORM_IGNORECASE,
// the order Windows itself gives these lines.
#include <windows.h>

#include <stdexcept>

#include "platform/windows_locale.h"
#include "platform/windows_text.h"

namespace punchvane {

namespace {

class WindowsCollation : public Collation {
 public:
  // An empty name: the user's locale.
  explicit WindowsCollation(std::wstring localeName) : localeName_(std::move(localeName)) {}

  int compareUtf8(std::string_view a, std::string_view b) const override {
    const std::wstring left = wideFromUtf8(a);
    const std::wstring right = wideFromUtf8(b);
    return compare(left.data(), left.size(), right.data(), right.size());
  }

  int compareUtf16(std::u16string_view a, std::u16string_view b) const override {
    return compare(reinterpret_cast<const wchar_t*>(a.data()), a.size(),
                   reinterpret_cast<const wchar_t*>(b.data()), b.size());
  }

  std::string sortKey(std::u16string_view text) const override {
    // LCMapStringEx refuses a length of 0: the empty line is given as an empty C string.
    const auto* source = text.empty() ? L"" : reinterpret_cast<const wchar_t*>(text.data());
    const int length = text.empty() ? -1 : static_cast<int>(text.size());
    const int needed = ::LCMapStringEx(locale(), LCMAP_SORTKEY | NORM_IGNORECASE, source, length,
                                       nullptr, 0, nullptr, nullptr, 0);
    if (needed <= 0) throw std::runtime_error("Unable to build a sort key");
    std::string key(static_cast<size_t>(needed), '\0');
    // With LCMAP_SORTKEY the destination is bytes, counted in bytes.
    const int got =
        ::LCMapStringEx(locale(), LCMAP_SORTKEY | NORM_IGNORECASE, source, length,
                        reinterpret_cast<wchar_t*>(key.data()), needed, nullptr, nullptr, 0);
    if (got <= 0) throw std::runtime_error("Unable to build a sort key");
    key.resize(static_cast<size_t>(got));
    while (!key.empty() && key.back() == '\0') key.pop_back();  // the terminating zero byte
    return key;
  }

 private:
  const wchar_t* locale() const {
    return localeName_.empty() ? LOCALE_NAME_USER_DEFAULT : localeName_.c_str();
  }

  int compare(const wchar_t* a, size_t aSize, const wchar_t* b, size_t bSize) const {
    const int result = ::CompareStringEx(locale(), NORM_IGNORECASE, a, static_cast<int>(aSize), b,
                                         static_cast<int>(bSize), nullptr, nullptr, 0);
    if (result == 0) throw std::runtime_error("Unable to compare lines");
    return result - CSTR_EQUAL;
  }

  std::wstring localeName_;
};

}  // namespace

std::unique_ptr<Collation> openWindowsCollation(const std::string& locale) {
  // "de_DE" is "de-DE" to Windows.
  std::wstring name = wideFromUtf8(locale);
  for (wchar_t& c : name) {
    if (c == L'_') c = L'-';
  }
  if (!name.empty() && !::IsValidLocaleName(name.c_str())) name.clear();
  return std::make_unique<WindowsCollation>(std::move(name));
}

}  // namespace punchvane
