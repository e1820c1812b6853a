// The platform's clock (platform.h): the time of day, the local calendar, and waiting.
#pragma once

#include <chrono>
#include <ctime>

namespace punchvane {

class TimeSource {
 public:
  virtual ~TimeSource() = default;

  // Now, and a moment as the local calendar and wall clock show it.
  virtual std::chrono::system_clock::time_point now() = 0;
  virtual std::tm localTime(std::time_t seconds) = 0;
  // Waiting: a clock that only moves forward, and a pause of this thread.
  virtual std::chrono::steady_clock::time_point steadyNow() = 0;
  virtual void sleepFor(std::chrono::milliseconds duration) = 0;
};

}  // namespace punchvane
