#include "export/export_line_list.h"

#include <unicode/ucol.h>
#include <unicode/utypes.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <stdexcept>
#include <utility>

namespace punchvane {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Windows-1252 bytes 0x80 to 0x9F; every other byte is its own code point. The five bytes the code
// page leaves undefined read as U+FFFD, so a line holding one does not equal the line without it
// (a C1 control would be ignored by the collator).
constexpr char16_t kHighControls[32] = {
    0x20AC,       kReplacement, 0x201A, 0x0192, 0x201E, 0x2026,       0x2020, 0x2021,
    0x02C6,       0x2030,       0x0160, 0x2039, 0x0152, kReplacement, 0x017D, kReplacement,
    kReplacement, 0x2018,       0x2019, 0x201C, 0x201D, 0x2022,       0x2013, 0x2014,
    0x02DC,       0x2122,       0x0161, 0x203A, 0x0153, kReplacement, 0x017E, 0x0178,
};

char16_t fromWindows1252(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char16_t{byte};
}

// The ICU locale name of a POSIX locale name: encoding and modifier dropped, and the C and POSIX
// locales mapped to the root collation. ICU's own name for them, en_US_POSIX, is plain code-point
// order, which compares letter case and sorts digits after some letters' lower-case forms.
std::string icuLocaleFromPosix(const char* posixName) {
  std::string name(posixName == nullptr ? "" : posixName);
  const size_t cut = name.find_first_of(".@");
  if (cut != std::string::npos) name.erase(cut);
  if (name == "C" || name == "POSIX") name.clear();
  return name;
}

const char* userLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

class IcuLineOrder : public LineOrder {
 public:
  explicit IcuLineOrder(const std::string& icuLocale) {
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
  ~IcuLineOrder() override { ucol_close(collator_); }
  IcuLineOrder(const IcuLineOrder&) = delete;
  IcuLineOrder& operator=(const IcuLineOrder&) = delete;

  std::string sortKey(std::string_view line) const override {
    std::string key;
    appendSortKey(line, key);
    return key;
  }

  // Appends the sort key of `line` to `out`, without ICU's terminating zero byte. The buffers are
  // per thread and reused, so a long run of lines costs no allocation here once they have grown.
  void appendSortKey(std::string_view line, std::string& out) const {
    thread_local std::u16string text;
    thread_local std::string key;
    text.resize(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
      text[i] = fromWindows1252(static_cast<unsigned char>(line[i]));
    }
    if (key.size() < 64) key.resize(64);
    for (;;) {
      const int32_t needed = ucol_getSortKey(
          collator_, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
          reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
      if (needed <= 0) throw std::runtime_error("Unable to build a sort key");
      if (static_cast<size_t>(needed) <= key.size()) {
        out.append(key.data(), static_cast<size_t>(needed) - 1);
        return;
      }
      key.resize(static_cast<size_t>(needed) * 2);
    }
  }

 private:
  UCollator* collator_ = nullptr;
};

}  // namespace

std::shared_ptr<const LineOrder> LineOrder::forUserLocale() {
  return forLocale(icuLocaleFromPosix(userLocaleName()));
}

std::shared_ptr<const LineOrder> LineOrder::forLocale(const std::string& icuLocale) {
  return std::make_shared<IcuLineOrder>(icuLocale);
}

int LineOrder::compare(std::string_view a, std::string_view b) const {
  const int result = sortKey(a).compare(sortKey(b));
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// Each line is held together with its sort key in one string: the key's length (4 bytes), the
// key, then the line. One allocation per line, and comparisons read only the key.
struct ExportLineList::Impl {
  struct EntryLess {
    static std::string_view key(const std::string& entry) {
      uint32_t length;
      std::memcpy(&length, entry.data(), sizeof length);
      return std::string_view(entry.data() + sizeof length, length);
    }
    bool operator()(const std::string& a, const std::string& b) const { return key(a) < key(b); }
  };
  using Entries = std::set<std::string, EntryLess>;

  explicit Impl(std::shared_ptr<const LineOrder> lineOrder)
      : order(std::move(lineOrder)),
        icuOrder(dynamic_cast<const IcuLineOrder*>(order.get())),
        lastAdded(entries.end()) {}

  std::string makeEntry(std::string_view line) const {
    thread_local std::string key;
    key.clear();
    if (icuOrder != nullptr) {
      icuOrder->appendSortKey(line, key);
    } else {
      key = order->sortKey(line);
    }
    const uint32_t length = static_cast<uint32_t>(key.size());
    std::string entry;
    entry.reserve(sizeof length + key.size() + line.size());
    entry.append(reinterpret_cast<const char*>(&length), sizeof length);
    entry += key;
    entry += line;
    return entry;
  }

  static std::string_view lineOf(const std::string& entry) {
    const size_t keyEnd = sizeof(uint32_t) + EntryLess::key(entry).size();
    return std::string_view(entry).substr(keyEnd);
  }

  std::shared_ptr<const LineOrder> order;
  const IcuLineOrder* icuOrder;
  Entries entries;
  // Where the last line went in. A line that sorts right after it (the usual case when an export
  // file written by us is read back in file order) goes in without a search.
  Entries::iterator lastAdded;
};

ExportLineList::ExportLineList() : ExportLineList(LineOrder::forUserLocale()) {}

ExportLineList::ExportLineList(std::shared_ptr<const LineOrder> order)
    : impl_(std::make_unique<Impl>(std::move(order))) {}

ExportLineList::~ExportLineList() = default;
ExportLineList::ExportLineList(ExportLineList&&) noexcept = default;
ExportLineList& ExportLineList::operator=(ExportLineList&&) noexcept = default;

bool ExportLineList::add(std::string line) {
  Impl& d = *impl_;
  std::string entry = d.makeEntry(line);
  const Impl::EntryLess less;
  Impl::Entries::iterator position;
  if (d.lastAdded != d.entries.end() && less(*d.lastAdded, entry)) {
    position = std::next(d.lastAdded);
    if (position != d.entries.end() && less(*position, entry)) {
      position = d.entries.lower_bound(entry);
    }
  } else {
    position = d.entries.lower_bound(entry);
  }
  if (position != d.entries.end() && !less(entry, *position)) return false;
  d.lastAdded = d.entries.emplace_hint(position, std::move(entry));
  return true;
}

size_t ExportLineList::size() const { return impl_ ? impl_->entries.size() : 0; }

void ExportLineList::removeFirst() {
  Impl& d = *impl_;
  if (d.lastAdded == d.entries.begin()) d.lastAdded = d.entries.end();
  d.entries.erase(d.entries.begin());
}

std::vector<std::string> ExportLineList::lines() const {
  std::vector<std::string> result;
  if (!impl_) return result;
  result.reserve(impl_->entries.size());
  for (const std::string& entry : impl_->entries) result.emplace_back(Impl::lineOf(entry));
  return result;
}

const LineOrder& ExportLineList::order() const { return *impl_->order; }

}  // namespace punchvane
