// How an export cycle reaches whoever runs it: progress, the rows it fetched, and chances to do
// the runner's own work while it runs.
#pragma once

#include <cstddef>
#include <memory>

#include "db/fetched_rows.h"

namespace punchvane {

// Every call does nothing unless overridden, so this type itself is the observer of a runner
// that wants nothing (`--once`).
class CycleObserver {
 public:
  virtual ~CycleObserver() = default;
  // The pending rows the cycle fetched, before it converts them. They do not change afterwards
  // while anyone but the cycle holds them, so an observer may keep them and read them on
  // another thread (a window's grid); the cycle frees them as it goes only when it holds them
  // alone.
  virtual void rowsFetched(const std::shared_ptr<const FetchedRows>& /*rows*/) {}
  // Rows done out of `total`: the rows a re-export request reset after each of its marking
  // statements, then the rows converted while converting, then the rows marked after each marking
  // statement (each a new pass that starts again below the last value).
  virtual void progress(size_t /*done*/, size_t /*total*/) {}
  // A chance for the runner's own work (feeding a watchdog): after the fetch, after each
  // exported row and after each marking statement (a re-export request's included). May raise,
  // which fails the cycle where it stands.
  virtual void yield() {}
};

}  // namespace punchvane
