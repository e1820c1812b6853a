// The marks of one slice of a large backlog, sent while the cycle reads, converts and writes the
// next.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <future>
#include <memory>

#include "db/booking_store.h"
#include "export/cycle_observer.h"
#include "platform/platform.h"

namespace punchvane {

// A slice's marks go to the server on a thread of their own while the cycle goes on with the next
// slice: the server works on the marks while this process works on the files. They go over a
// connection of their own (BookingStore::connectAgain), opened at the first slice that needs it,
// and start at once; where the store offers none or it cannot be opened, over the store's own
// connection, once the next slice is read (the connection is never used by both at a time). The
// next slice's lines replace buchungen.txt, and its journal the one of these marks, only once the
// marks are in. Nothing of the thread reaches the observer: the cycle's own thread reports the
// marks' progress while it waits for them.
class MarksAlongside {
 public:
  MarksAlongside() = default;
  // Waits for marks still on their way; when they went in, their journal goes. Marks deferred
  // but never started stay in their journal, for the next cycle.
  ~MarksAlongside();
  MarksAlongside(const MarksAlongside&) = delete;
  MarksAlongside& operator=(const MarksAlongside&) = delete;

  // Takes a slice's marks; sends them at once over a connection of their own, or else keeps them
  // for `start`. `journalWritten`: the mark journal holds them (it goes once they are in).
  // `exported` and `failed` are the slice's rows, counted into the report when the marks are in.
  // `store` and `platform` must outlive this.
  void defer(RowMarks marks, bool journalWritten, size_t exported, size_t failed,
             BookingStore& store, Platform& platform);
  // Starts sending the marks kept, if any: called once the store's connection is free of the
  // next slice's reads, and not used by the cycle until `await`.
  void start();
  // Waits for the marks on their way, if any, reporting their progress to `observer` and giving
  // it its chances to yield; raises their failure, which leaves them in the journal. Once they are
  // in, the journal goes and the slice's rows are added to `rowsExported` and `rowsFailed`.
  void await(CycleObserver& observer, size_t& rowsExported, size_t& rowsFailed);

 private:
  static constexpr std::chrono::milliseconds kProgressInterval{200};

  BookingStore* marker_ = nullptr;          // where the marks go
  std::unique_ptr<BookingStore> ownStore_;  // the connection of their own, once opened
  bool ownStoreTried_ = false;
  Platform* platform_ = nullptr;
  RowMarks marks_;
  bool deferred_ = false;
  bool journalWritten_ = false;
  size_t exported_ = 0;
  size_t failed_ = 0;
  std::atomic<size_t> written_{0};
  std::future<void> sending_;  // last: its destructor waits for the thread
};

}  // namespace punchvane
