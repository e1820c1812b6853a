// The sorted, duplicate-free list of export lines and the order it keeps.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace punchvane {

// A locale-aware order of 8-bit lines that ignores letter case: the collation of the user's
// locale (LC_ALL, LC_COLLATE, LANG; platform/collation.h, Windows' order on every platform), the
// root collation under the C or POSIX locale. Line bytes are read as Windows-1252 for comparing
// only.
// Properties: lines that differ only in case are equal; the empty line sorts first; blanks and
// punctuation sort before digits, digits before letters.
class LineOrder {
 public:
  // The order for the process's locale.
  static std::shared_ptr<const LineOrder> forUserLocale(Platform& platform);
  // The order for an ICU locale name ("de_DE", "en_US", "" for the root collation), by the
  // collation `platform` opens (Platform::openCollation).
  static std::shared_ptr<const LineOrder> forLocale(const std::string& icuLocale,
                                                    Platform& platform);

  virtual ~LineOrder() = default;
  // The collation sort key of a line; two lines are equal exactly when their keys are equal, and
  // keys compare (as byte strings) in the line order.
  virtual std::string sortKey(std::string_view line) const = 0;
  // <0, 0, >0 as `a` sorts before, equal to or after `b`: the order of the sort keys.
  virtual int compare(std::string_view a, std::string_view b) const = 0;
};

// Lines in ascending line order, no two equal under it. Adding a line equal to one already held
// leaves the list unchanged, so of two equal lines the first added stays. Every insertion costs
// O(log n) comparisons under the order, and two when the line sorts right after or right before
// the line added last.
class ExportLineList {
 public:
  explicit ExportLineList(std::shared_ptr<const LineOrder> order);
  ~ExportLineList();
  ExportLineList(ExportLineList&&) noexcept;
  ExportLineList& operator=(ExportLineList&&) noexcept;

  // Returns whether the line was added (false when an equal line is already there).
  bool add(std::string line);
  size_t size() const;
  bool empty() const { return size() == 0; }
  // Removes the lowest line; the list must not be empty.
  void removeFirst();
  // The lines in ascending order.
  std::vector<std::string> lines() const;
  // The same without copying them: the views stay valid while the list lives.
  std::vector<std::string_view> lineViews() const;
  const LineOrder& order() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace punchvane
