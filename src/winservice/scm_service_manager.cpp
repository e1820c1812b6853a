// Windows only.
#include "winservice/scm_service_manager.h"

#include "platform/windows_text.h"

namespace punchvane {

// A manual-reset event carries the stop request between threads: request() sets it, and
// requested() and waitForStop() read it without resetting it. A constructor that throws runs no
// destructor, so CloseHandle() gets a valid handle.
ScmServiceManager::ScmServiceManager() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  if (event_ == nullptr) throw Win32Error("cannot create the stop event", GetLastError());
}

ScmServiceManager::~ScmServiceManager() { CloseHandle(event_); }

void ScmServiceManager::request() { SetEvent(event_); }

bool ScmServiceManager::requested() const {
  return WaitForSingleObject(event_, 0) == WAIT_OBJECT_0;
}

bool ScmServiceManager::waitForStop(std::chrono::milliseconds duration) {
  // WaitForSingleObject takes at most INFINITE - 1 ms at once; longer waits go in slices.
  constexpr long long kLongestSlice = 24LL * 60 * 60 * 1000;
  // A zero or negative duration still checks the event once. 25 hours become slices of 86,400,000
  // and 3,600,000 ms.
  long long left = duration.count() < 0 ? 0 : duration.count();
  do {
    DWORD slice = static_cast<DWORD>(left < kLongestSlice ? left : kLongestSlice);
    if (WaitForSingleObject(event_, slice) == WAIT_OBJECT_0) return true;
    left -= slice;
  } while (left > 0);
  return false;
}

}  // namespace punchvane
