// Windows only. The request to stop a service body: set once by the Service Control Manager's Stop
// or Shutdown, or by Ctrl+C, Ctrl+Break or closing the console, and never cleared. A body polls
// requested() between its steps or sleeps with waitFor(), which wakes at once on the request. A
// step that is running when the request comes is finished: nothing interrupts the body.
// Thread-safe: request() may come from any thread while the body waits.
#pragma once

#include <windows.h>

#include <chrono>

namespace punchvane {

class StopRequest {
 public:
  StopRequest();
  ~StopRequest();
  StopRequest(const StopRequest&) = delete;
  StopRequest& operator=(const StopRequest&) = delete;

  void request();
  bool requested() const;
  // Waits up to `duration` for the request; true when it came (or had come already).
  bool waitFor(std::chrono::milliseconds duration) const;
  // The manual-reset event that is set by request(), for a body that waits on more than one
  // handle. Owned by this object.
  HANDLE event() const { return event_; }

 private:
  HANDLE event_;
};

}  // namespace punchvane
