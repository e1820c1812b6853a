// Windows only.
#include "winservice/stop_request.h"

#include "winservice/win32_error.h"

namespace punchvane {

// Wraps a manual-reset event, created unset, as a one-way stop signal. request() sets it, and
// because a wait does not reset such an event, requested() and waitFor() keep seeing it
// afterwards, on every waiting thread.
StopRequest::StopRequest() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  if (event_ == nullptr) throw Win32Error("cannot create the stop event", GetLastError());
}

StopRequest::~StopRequest() { CloseHandle(event_); }

void StopRequest::request() { SetEvent(event_); }

bool StopRequest::requested() const { return WaitForSingleObject(event_, 0) == WAIT_OBJECT_0; }

bool StopRequest::waitFor(std::chrono::milliseconds duration) const {
  // WaitForSingleObject takes at most INFINITE - 1 ms at once; longer waits go in slices.
  constexpr long long kLongestSlice = 24LL * 60 * 60 * 1000;
  long long left = duration.count() < 0 ? 0 : duration.count();
  // The body runs at least once, so a zero or negative duration still checks the event. A wait of
  // 30 hours takes slices of 24 and 6.
  do {
    DWORD slice = static_cast<DWORD>(left < kLongestSlice ? left : kLongestSlice);
    if (WaitForSingleObject(event_, slice) == WAIT_OBJECT_0) return true;
    left -= slice;
  } while (left > 0);
  return false;
}

}  // namespace punchvane
