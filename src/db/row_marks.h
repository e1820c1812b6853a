// The markers a step sets in checkinout.sensorid, as plain data: which rows get which marker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace punchvane {

inline constexpr int kMarkerExported = 999;
inline constexpr int kMarkerFailed = 998;
inline constexpr int kMarkerReset = 1;

// Rows to mark, grouped by marker; groups in the order of their first row, ids in the order added.
struct RowMarks {
  struct Group {
    int marker = 0;
    std::vector<int64_t> ids;
  };
  std::vector<Group> groups;
  // Whether the marker column holds text, so that statements write the marker as a quoted literal.
  bool markerIsText = true;

  void add(int marker, int64_t id) {
    for (Group& group : groups) {
      if (group.marker == marker) {
        group.ids.push_back(id);
        return;
      }
    }
    groups.push_back(Group{marker, {id}});
  }
  size_t size() const {
    size_t count = 0;
    for (const Group& group : groups) count += group.ids.size();
    return count;
  }
};

}  // namespace punchvane
