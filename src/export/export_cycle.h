// The export cycle: pending bookings from the attendance database to lines in buchungen.txt,
// their rows marked. It reaches the window only through the export timer and the message pump.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "db/attendance_database.h"
#include "export/export_files.h"
#include "export/reexport_request.h"
#include "export/regional_settings.h"
#include "util/date_time.h"

namespace punchvane {

// The timer whose ticks run the cycle. Switching it on when it is off starts a full interval;
// switching it to the state it has changes nothing.
class ExportTimer {
 public:
  virtual ~ExportTimer() = default;
  virtual bool enabled() const = 0;
  virtual void setEnabled(bool on) = 0;
  virtual uint32_t interval() const = 0;
  virtual void setInterval(uint32_t milliseconds) = 0;
};

// Lets the window live while a cycle works.
class MessagePump {
 public:
  virtual ~MessagePump() = default;
  // Repaints what waits to be repainted, then processes all pending messages.
  virtual void processMessages() = 0;
  // Rows done out of the rows the export query holds; called as the cycle goes on.
  virtual void progress(size_t /*done*/, size_t /*total*/) {}
};

// A timer and a pump for running without a window.
class ManualTimer : public ExportTimer {
 public:
  explicit ManualTimer(uint32_t interval = 10000) : interval_(interval) {}
  bool enabled() const override { return enabled_; }
  void setEnabled(bool on) override { enabled_ = on; }
  uint32_t interval() const override { return interval_; }
  void setInterval(uint32_t milliseconds) override { interval_ = milliseconds; }

 private:
  bool enabled_ = true;
  uint32_t interval_;
};

class NoMessagePump : public MessagePump {
 public:
  void processMessages() override {}
};

struct CycleReport {
  enum class Outcome {
    Completed,   // all steps done, timer on again
    EndedEarly,  // the file stage ended early (`earlyEnd` says why); nothing written or marked,
                 // timer off
    Skipped,     // a cycle was already running; this tick was ignored
  };
  Outcome outcome = Outcome::Skipped;
  size_t newLines = 0;      // distinct lines this cycle produced
  size_t rowsExported = 0;  // rows converted and marked 999
  size_t rowsFailed = 0;    // rows that failed conversion and were marked 998
  std::string exportFile;   // path of buchungen.txt
  struct FailedRow {
    std::string id;           // the row's id column as text
    std::string reason;       // the ConversionError's text
    bool newlyFailed = true;  // the row was not marked 998 before this cycle
  };
  std::vector<FailedRow> failedRows;       // one per failed row, in the order met
  std::vector<std::string> recoveredRows;  // ids of rows marked 998 before that exported now
  ReexportOutcome reexport;                // what became of a re-export request
  EarlyEnd earlyEnd = EarlyEnd::None;
  std::string movedExportFile;  // path of buchungen.sic, set when the cycle ended early
};

// The operator's text for a cycle that ended early: which file stood in the way, and that nothing
// was written or marked. Empty for any other outcome.
std::string earlyEndText(const CycleReport& report);

class ExportCycle {
 public:
  ExportCycle(AttendanceDatabase& database, ExportTimer& timer, MessagePump& pump,
              const Clock& clock);

  // One export cycle. Order: timer off; settings (and the summer-time zone, when one is set);
  // re-export request (one whose range is not sound is moved aside unserved, and `reexport`
  // says so, while the cycle goes on); open and walk the export query; file stage; error file;
  // apply the marks (one server transaction) and commit; close; timer on. Files are written before
  // any row is marked, so a cycle whose files fail marks nothing. A ConversionError is handled per
  // row.
  //
  // How a cycle can end, and what it leaves:
  //   - Completed: everything done, the timer on again.
  //   - Skipped: a cycle already runs (a tick that arrived while it processed messages); nothing
  //     was done, the timer is as it was.
  //   - EndedEarly: the file stage found buchungen.txt or a leftover buchungen.sic in its way
  //     (`earlyEnd` says which); no file was written, no row marked, the timer stays off.
  //   - ExporterBusy (export_lock.h): another process holds the database's or the export
  //     directory's lock; nothing was done, the timer stays off.
  //   - A raised failure (settings, an export type without a line format, zone, database,
  //     files; a file's text names the Konfig.ini setting of the export directory): the timer
  //     stays off. Depending on
  //     where it came: nothing done yet (settings, zone, connect); a re-export request's passes
  //     applied so far stay applied and the request stays in place; files written but no row
  //     marked (the marks' transaction rolled back), so the next cycle exports those rows again
  //     and their lines, already in buchungen.txt, stay there once.
  CycleReport run();

  bool running() const { return running_; }
  // The regional settings used for the date-time texts; read from the locale by default.
  void setRegionalSettings(RegionalSettings settings) { regional_ = std::move(settings); }

 private:
  AttendanceDatabase& db_;
  ExportTimer& timer_;
  MessagePump& pump_;
  const Clock& clock_;
  RegionalSettings regional_;
  bool running_ = false;
};

}  // namespace punchvane
