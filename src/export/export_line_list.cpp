#include "export/export_line_list.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <stdexcept>
#include <utility>

#include "util/windows1252.h"

namespace punchvane {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// A line byte as the collator compares it: its Windows-1252 character. The five bytes the code
// page leaves undefined read as U+FFFD, so a line holding one does not equal the line without it
// (a C1 control would be ignored by the collator).
char16_t fromWindows1252(unsigned char byte) {
  return windows1252IsUnused(byte) ? kReplacement
                                   : static_cast<char16_t>(windows1252CodePoint(byte));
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

// The line order of a collation (collation.h): line bytes read as Windows-1252.
class CollatedLineOrder : public LineOrder {
 public:
  explicit CollatedLineOrder(std::unique_ptr<Collation> collation)
      : collation_(std::move(collation)) {}

  std::string sortKey(std::string_view line) const override {
    std::u16string text;
    toUtf16(line, text);
    return collation_->sortKey(text);
  }

  // <0, 0, >0 as `a` sorts before, equal to or after `b`: the order of the sort keys, without
  // building them. Lines of ASCII bytes alone read the same as UTF-8, which the collator takes
  // as it stands.
  int compare(std::string_view a, std::string_view b) const override {
    if (isAscii(a) && isAscii(b)) {
      // Lines of the export formats mostly first differ in a digit. The digits 0-9 weigh in
      // ascending order at the first level of every collation, Windows' word sort included, and
      // join no contraction; the case and word-sort weights count only between lines equal at
      // that level. So two lines whose first different bytes are two digits are ordered by
      // those, whatever their shared start and their rest hold.
      const auto [atA, atB] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
      if (atA != a.end() && atB != b.end() && isDigit(*atA) && isDigit(*atB)) {
        return *atA < *atB ? -1 : 1;
      }
      return collation_->compareUtf8(a, b);
    }
    thread_local std::u16string left;
    thread_local std::u16string right;
    toUtf16(a, left);
    toUtf16(b, right);
    return collation_->compareUtf16(left, right);
  }

 private:
  // Eight bytes at a time: this test runs on both lines of every comparison.
  static bool isAscii(std::string_view line) {
    const char* p = line.data();
    size_t n = line.size();
    uint64_t bits = 0;
    for (; n >= sizeof bits; p += sizeof bits, n -= sizeof bits) {
      uint64_t word;
      std::memcpy(&word, p, sizeof word);
      bits |= word;
    }
    for (; n > 0; ++p, --n) bits |= static_cast<unsigned char>(*p);
    return (bits & 0x8080808080808080ULL) == 0;
  }

  static bool isDigit(char c) { return c >= '0' && c <= '9'; }

  static void toUtf16(std::string_view line, std::u16string& out) {
    out.resize(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
      out[i] = fromWindows1252(static_cast<unsigned char>(line[i]));
    }
  }

  std::unique_ptr<Collation> collation_;
};

}  // namespace

std::shared_ptr<const LineOrder> LineOrder::forUserLocale(Platform& platform) {
  return forLocale(icuLocaleFromPosix(userLocaleName()), platform);
}

std::shared_ptr<const LineOrder> LineOrder::forLocale(const std::string& icuLocale,
                                                      Platform& platform) {
  return std::make_shared<CollatedLineOrder>(platform.openCollation(icuLocale));
}

// The lines are held in blocks of an arena, each as its length (4 bytes) and its bytes; the ordered
// set holds one pointer per line. Lines are compared by the collator directly: a stored sort key
// would take twice the room of the line, and most comparisons end within the common prefix of
// neighbouring lines, which the collator skips byte by byte.
struct ExportLineList::Impl {
  using Entry = const char*;

  static std::string_view text(Entry entry) {
    uint32_t length;
    std::memcpy(&length, entry, sizeof length);
    return std::string_view(entry + sizeof length, length);
  }

  struct EntryLess {
    using is_transparent = void;
    const Impl* impl;
    bool operator()(Entry a, Entry b) const { return impl->compare(text(a), text(b)) < 0; }
    bool operator()(Entry a, std::string_view b) const { return impl->compare(text(a), b) < 0; }
    bool operator()(std::string_view a, Entry b) const { return impl->compare(a, text(b)) < 0; }
  };
  using Entries = std::set<Entry, EntryLess>;

  static constexpr size_t kBlockSize = 64 * 1024;

  explicit Impl(std::shared_ptr<const LineOrder> lineOrder)
      : order(std::move(lineOrder)), entries(EntryLess{this}), lastAdded(entries.end()) {}
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  int compare(std::string_view a, std::string_view b) const { return order->compare(a, b); }

  Entry store(std::string_view line) {
    const size_t needed = sizeof(uint32_t) + line.size();
    if (needed > blockFree) {
      const size_t size = std::max(kBlockSize, needed);
      blocks.push_back(std::make_unique<char[]>(size));
      blockNext = blocks.back().get();
      blockFree = size;
    }
    char* entry = blockNext;
    const uint32_t length = static_cast<uint32_t>(line.size());
    std::memcpy(entry, &length, sizeof length);
    if (!line.empty()) std::memcpy(entry + sizeof length, line.data(), line.size());
    blockNext += needed;
    blockFree -= needed;
    return entry;
  }

  std::shared_ptr<const LineOrder> order;
  std::vector<std::unique_ptr<char[]>> blocks;
  char* blockNext = nullptr;
  size_t blockFree = 0;
  Entries entries;
  // Where the last line went in. A line that sorts right after it (an export file written by us
  // read back in file order) or right before it (the pending rows, newest first) goes in
  // without a search.
  Entries::iterator lastAdded;
};

ExportLineList::ExportLineList(std::shared_ptr<const LineOrder> order)
    : impl_(std::make_unique<Impl>(std::move(order))) {}

ExportLineList::~ExportLineList() = default;
ExportLineList::ExportLineList(ExportLineList&&) noexcept = default;
ExportLineList& ExportLineList::operator=(ExportLineList&&) noexcept = default;

bool ExportLineList::add(std::string line) {
  Impl& d = *impl_;
  const std::string_view text = line;
  const Impl::EntryLess less{&d};
  Impl::Entries::iterator position;
  if (d.lastAdded == d.entries.end()) {
    position = d.entries.lower_bound(text);
  } else if (less(*d.lastAdded, text)) {
    position = std::next(d.lastAdded);
    if (position != d.entries.end() && less(*position, text)) {
      position = d.entries.lower_bound(text);
    }
  } else if (d.lastAdded == d.entries.begin() || less(*std::prev(d.lastAdded), text)) {
    position = d.lastAdded;
  } else {
    position = d.entries.lower_bound(text);
  }
  if (position != d.entries.end() && !less(text, *position)) return false;
  d.lastAdded = d.entries.emplace_hint(position, d.store(text));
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
  for (const Impl::Entry entry : impl_->entries) result.emplace_back(Impl::text(entry));
  return result;
}

std::vector<std::string_view> ExportLineList::lineViews() const {
  std::vector<std::string_view> result;
  if (!impl_) return result;
  result.reserve(impl_->entries.size());
  for (const Impl::Entry entry : impl_->entries) result.push_back(Impl::text(entry));
  return result;
}

const LineOrder& ExportLineList::order() const { return *impl_->order; }

}  // namespace punchvane
