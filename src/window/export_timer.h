// The timer whose ticks run the export cycle in a window, as the window's logic sees it; each
// window toolkit supplies its own (the Qt window's QtExportTimer).
#pragma once

#include <cstdint>

namespace punchvane {

// Contract of every implementation:
// - switching it on when it is off starts a full interval; switching it to the state it has
//   changes nothing;
// - setting a different interval starts the wait anew (when on); setting the interval it has
//   changes nothing;
// - an interval of 0 gives no ticks, yet the timer counts as on.
class ExportTimer {
 public:
  virtual ~ExportTimer() = default;
  virtual bool enabled() const = 0;
  virtual void setEnabled(bool on) = 0;
  virtual uint32_t interval() const = 0;
  virtual void setInterval(uint32_t milliseconds) = 0;
};

}  // namespace punchvane
