// Windows only.
#include "winui/cycle_thread.h"

#include <utility>

namespace punchvane {

// Runs export cycles one after another on a thread of its own and passes rows, progress and the
// final report to the window as posted messages. The mutex guards the two flags that
// requestCycle() and the destructor set and loop() reads.
CycleThread::CycleThread(BookingStore& store, const Clock& clock, Platform& platform, HWND window)
    : cycle_(store, *this, clock, platform), window_(window), thread_([this] { loop(); }) {}

CycleThread::~CycleThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void CycleThread::requestCycle() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cycleRequested_ = true;
  }
  wake_.notify_one();
}

void CycleThread::loop() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The condition also catches a request made before the wait began. Requests made while a
      // cycle runs merge into one further cycle.
      wake_.wait(lock, [this] { return quit_ || cycleRequested_; });
      if (quit_) return;
      cycleRequested_ = false;
    }
    // Each cycle starts with fresh steps, untouched by the previous one's progress.
    progressSteps_ = ProgressSteps();
    post(kCycleEndedMessage, std::make_unique<CycleReport>(cycle_.run()));
  }
}

void CycleThread::rowsFetched(const std::shared_ptr<const FetchedRows>& rows) {
  post(kRowsShownMessage, std::make_unique<std::shared_ptr<const FetchedRows>>(rows));
}

void CycleThread::progress(size_t done, size_t total) {
  if (progressSteps_.worthShowing(done, total)) {
    ::PostMessageW(window_, kProgressMessage, static_cast<WPARAM>(done),
                   static_cast<LPARAM>(total));
  }
}

template <typename T>
void CycleThread::post(UINT message, std::unique_ptr<T> payload) {
  // Ownership passes to the window only when posting succeeds; otherwise the unique_ptr still
  // frees the payload.
  if (::PostMessageW(window_, message, 0, reinterpret_cast<LPARAM>(payload.get()))) {
    payload.release();
  }
}

std::shared_ptr<const FetchedRows> CycleThread::takeRows(LPARAM lParam) {
  std::unique_ptr<std::shared_ptr<const FetchedRows>> rows(
      reinterpret_cast<std::shared_ptr<const FetchedRows>*>(lParam));
  return std::move(*rows);
}

CycleReport CycleThread::takeReport(LPARAM lParam) {
  std::unique_ptr<CycleReport> report(reinterpret_cast<CycleReport*>(lParam));
  return std::move(*report);
}

}  // namespace punchvane
