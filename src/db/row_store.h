// The rows of a result in memory of their own.
#pragma once

#include <mysql.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace punchvane {

// The rows of a result, copied as they arrive into blocks of memory of their own: only the
// values of the query's fields, without the client library's per-row bookkeeping (a pointer per
// column and a list node per row, more than the values themselves take for a booking). A row is
// a record of one end offset per value, the top bit marking NULL, followed by the values' bytes;
// records lie one after the other. The offsets take 16 bits when the columns' declared lengths
// leave no row longer than that, else 32.
class RowStore {
 public:
  using Row = const char*;

  void clear() {
    std::vector<Block>().swap(blocks_);
    values_ = 0;
    rows_ = 0;
  }

  // The number of values per row and the most bytes they can take together; set before the first
  // row is added.
  void setLayout(size_t count, uint64_t longestRow) {
    values_ = count;
    width_ = longestRow < kNarrowNull ? 2 : 4;
  }

  // Adds a row taking the values of the result columns `columns` (in that order); returns it.
  Row add(const MYSQL_ROW values, const unsigned long* lengths,
          const std::vector<unsigned int>& columns) {
    size_t dataSize = 0;
    for (const unsigned int c : columns) dataSize += values[c] == nullptr ? 0 : lengths[c];
    const size_t headerSize = values_ * width_;
    if (dataSize >= (width_ == 2 ? kNarrowNull : kNull)) {
      throw std::length_error("A row is longer than its columns allow");
    }
    char* record = reserve(headerSize + dataSize);
    uint32_t end = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
      const unsigned int c = columns[i];
      uint32_t mark = end;
      if (values[c] == nullptr) {
        mark |= kNull;
      } else {
        std::memcpy(record + headerSize + end, values[c], lengths[c]);
        end += static_cast<uint32_t>(lengths[c]);
        mark = end;
      }
      putEndMark(record, i, mark);
    }
    ++rows_;
    return record;
  }

  // Takes back the row added last; its memory is used by the next row.
  void dropLast(Row row) {
    Block& block = blocks_.back();
    block.used = static_cast<size_t>(row - block.data.get());
    --rows_;
  }

  size_t size() const { return rows_; }

  // Frees the blocks that hold only rows added before `row`; those rows must not be read again.
  // Blocks are large enough that the memory goes back to the system at once.
  void releaseBefore(Row row) {
    for (Block& block : blocks_) {
      if (!block.data) continue;
      if (row >= block.data.get() && row < block.data.get() + block.used) return;
      block.data.reset();
    }
  }

  std::optional<std::string_view> value(Row row, size_t index) const {
    const uint32_t mark = endMark(row, index);
    if (mark & kNull) return std::nullopt;
    const uint32_t start = index == 0 ? 0 : (endMark(row, index - 1) & ~kNull);
    return std::string_view(row + values_ * width_ + start, mark - start);
  }

 private:
  static constexpr uint32_t kNull = 0x80000000u;
  static constexpr uint16_t kNarrowNull = 0x8000u;
  static constexpr size_t kBlockSize = 256 * 1024;

  struct Block {
    std::unique_ptr<char[]> data;
    size_t used = 0;
    size_t size = 0;
  };

  uint32_t endMark(Row row, size_t index) const {
    if (width_ == 2) {
      uint16_t narrow;
      std::memcpy(&narrow, row + index * 2, sizeof narrow);
      return (narrow & kNarrowNull) ? ((narrow & ~kNarrowNull) | kNull) : narrow;
    }
    uint32_t mark;
    std::memcpy(&mark, row + index * 4, sizeof mark);
    return mark;
  }

  void putEndMark(char* record, size_t index, uint32_t mark) const {
    if (width_ == 2) {
      const uint16_t narrow =
          static_cast<uint16_t>((mark & kNull) ? ((mark & ~kNull) | kNarrowNull) : mark);
      std::memcpy(record + index * 2, &narrow, sizeof narrow);
    } else {
      std::memcpy(record + index * 4, &mark, sizeof mark);
    }
  }

  char* reserve(size_t size) {
    if (blocks_.empty() || blocks_.back().size - blocks_.back().used < size) {
      Block block;
      block.size = std::max(kBlockSize, size);
      // Not zeroed: every byte handed out is written by the row.
      block.data.reset(new char[block.size]);
      blocks_.push_back(std::move(block));
    }
    Block& block = blocks_.back();
    char* at = block.data.get() + block.used;
    block.used += size;
    return at;
  }

  std::vector<Block> blocks_;
  size_t values_ = 0;
  size_t width_ = 4;
  size_t rows_ = 0;
};

}  // namespace punchvane
