#include "export/marks_alongside.h"

#include <exception>
#include <utility>

#include "export/mark_journal.h"

namespace punchvane {

MarksAlongside::~MarksAlongside() {
  if (!sending_.valid()) return;
  try {
    sending_.get();
    if (journalWritten_) removeMarkJournal(*platform_);
  } catch (const std::exception&) {
    // The journal keeps them for the next cycle, which marks them first.
  }
}

void MarksAlongside::defer(RowMarks marks, bool journalWritten, size_t exported, size_t failed,
                           BookingStore& store, Platform& platform) {
  if (!ownStoreTried_) {
    ownStoreTried_ = true;
    try {
      ownStore_ = store.connectAgain();
    } catch (const std::exception&) {
      // A server that allows no further connection for this user: the marks wait for the
      // store's own.
    }
  }
  marker_ = ownStore_ ? ownStore_.get() : &store;
  platform_ = &platform;
  marks_ = std::move(marks);
  journalWritten_ = journalWritten;
  exported_ = exported;
  failed_ = failed;
  deferred_ = true;
  if (ownStore_) start();
}

void MarksAlongside::start() {
  if (!deferred_ || sending_.valid()) return;
  written_ = 0;
  sending_ = std::async(std::launch::async, [this] {
    marker_->markRows(marks_, [this](size_t written, size_t) { written_ = written; });
  });
}

void MarksAlongside::await(CycleObserver& observer, size_t& rowsExported, size_t& rowsFailed) {
  if (!sending_.valid()) return;
  const size_t total = marks_.size();
  size_t shown = 0;
  while (sending_.wait_for(kProgressInterval) != std::future_status::ready) {
    if (const size_t written = written_; written != shown) {
      shown = written;
      observer.progress(written, total);
    }
    observer.yield();
  }
  // Raises their failure: the journal stays for the next cycle, and they are not sent again.
  std::future<void> sent = std::move(sending_);
  deferred_ = false;
  sent.get();
  if (journalWritten_) removeMarkJournal(*platform_);
  rowsExported += exported_;
  rowsFailed += failed_;
  marks_ = RowMarks();
  journalWritten_ = false;
  exported_ = failed_ = 0;
}

}  // namespace punchvane
