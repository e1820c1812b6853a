// How far the export cycles have read checkinout, kept in the program directory
// (kReadPositionFileName), so that a steady cycle reads the rows that became pending since the
// last completed cycle instead of the whole table, whose pending test (a text column compared
// with a number) no index can serve.
//
// Where pending rows can come from, and how a cycle finds them:
//   - new bookings: ids above the highest id the last completed cycle saw before it read. A cycle
//     reads the primary key's range above that id less kLateCommitMargin.
//   - rows this program makes pending: rows marked 998 (their conversion is tried again each
//     cycle) and rows a re-export request resets to 1. Their ids are remembered (pendingIds) and
//     read by id; a re-export's ids are written here before their reset is committed, so that no
//     moment leaves a reset row pending and forgotten. A mark journal's rows were read by a cycle
//     that did not complete; since only a completed cycle moves the position, the next cycle
//     reads the same range again and finds them.
//   - anything else: another tool resetting sensorid, a row inserted with an explicit id below
//     the position, a userid that gets its employee later, a transaction that stayed open while
//     more than kLateCommitMargin ids were handed out after its own. A cycle that reads the whole
//     table finds them: when nothing is remembered (no file, a damaged one, another database, a
//     table whose highest id went down), when the administrator's interval (Konfig.ini
//     [ExportIntervall] Vollabgleich, hours, counted across runs by fullScanAt) has passed, and
//     when asked (kFullScanRequestFileName, which `punchvaned --full-scan` writes). Such a row is
//     exported at most one interval plus one export interval after it became pending.
//
// The late commit of a lower id: the server hands out an auto-increment id when a row is
// inserted, but the row becomes visible when its transaction commits, so a cycle can see id 101
// while id 100 is still in flight. The range a cycle reads starts kLateCommitMargin ids below the
// highest id that the last completed cycle saw before reading (read before the select, so every
// id up to it was handed out by then). Row 100 is missed by the steady cycles only if more than
// kLateCommitMargin ids were handed out after its own before the last cycle ahead of its commit:
// the terminals insert single rows under autocommit, which commit within milliseconds, so only a
// bulk import in one long transaction comes near that, and the next full read finds it.
// The rows of the margin that are exported already cost the server a primary-key read each and
// are never sent.
//
// The file is written atomically (line_file.h) after a cycle's marks are committed, and is safe to
// delete or to lose: the next cycle then reads the whole table. One that is not as this program
// writes it counts as missing.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace punchvane {

inline constexpr const char* kReadPositionFileName = "Lesestand.txt";
// Its presence asks the next cycle to read the whole table; that cycle removes it once completed.
inline constexpr const char* kFullScanRequestFileName = "Vollabgleich.txt";
// A request that a cycle has taken up and not yet completed.
inline constexpr const char* kFullScanTakenFileName = "Vollabgleich laeuft.txt";
// Ids below the last position that every steady cycle reads again (see above).
inline constexpr int64_t kLateCommitMargin = 1000;
// The most ids the file remembers; a cycle with more (a re-export of a large range, many failed
// rows) leaves the next cycle to read the whole table.
inline constexpr size_t kMostRememberedIds = 10000;

struct ReadPosition {
  std::string databaseName;  // Datenbank.ini's DatabaseName of the cycles
  // The highest id of checkinout, read before the last completed cycle read its rows.
  int64_t highestId = 0;
  int64_t fullScanAt = 0;         // when a completed cycle last read the whole table (epoch s)
  int64_t fullScanHighestId = 0;  // the highest id before that read
  // The pending bookings from the cut-off without an employee whose id lay at or below
  // fullScanHighestId, counted by that cycle: for the health check.
  int64_t withoutEmployee = 0;
  // buchungen.txt as the last completed cycle left it (FileStageResult::exportFileIdentity), so
  // that an idle cycle leaves it alone; empty for unknown.
  std::string exportFileIdentity;
  // Rows at or below highestId that may be pending: marked 998, or reset by a re-export request.
  std::vector<int64_t> pendingIds;
};

// How a cycle reads: the whole table, or the rows above `above` and those of `ids`.
struct ReadPlan {
  bool wholeTable = true;
  std::string reason;  // why the whole table: for the operator's summary
  int64_t above = 0;
  std::vector<int64_t> ids;
};

// The plan for a cycle in `databaseName`, whose table's highest id is now `highestIdNow`.
// `fullScanInterval` of zero or below: every cycle reads the whole table.
ReadPlan planRead(const std::optional<ReadPosition>& position, const std::string& databaseName,
                  int64_t highestIdNow, int64_t now, std::chrono::seconds fullScanInterval,
                  bool requested);

// What a steady cycle after `position` reads: the ids above its highest id less
// kLateCommitMargin, and the remembered ids at or below that.
ReadPlan steadyPlan(const ReadPosition& position);

// Paths: in programDir.
std::string readPositionPath();
std::string fullScanRequestPath();

// The remembered position; std::nullopt when there is none, when it cannot be read, or when it
// is not what this program writes.
std::optional<ReadPosition> readReadPosition(Platform& platform);
// Replaces the file atomically; raises line_file.h's texts. With more than kMostRememberedIds
// ids it removes the file instead, so that the next cycle reads the whole table.
void writeReadPosition(const ReadPosition& position, Platform& platform);
// Removes the file; raises line_file.h's "Unable to delete file" text.
void removeReadPosition(Platform& platform);

// Asks the next cycle to read the whole table (kFullScanRequestFileName); raises line_file.h's
// texts.
void requestFullScan(Platform& platform);
// Takes up the full-scan request for the cycle that begins: renames it to kFullScanTakenFileName,
// so that a request made while the cycle runs stays for the next one. True when a request is
// there, also one that an earlier cycle took up and did not complete; raises "Unable to rename
// file ..." when the request cannot be taken up.
bool takeFullScanRequest(Platform& platform);
// Removes the request that a completed cycle took up.
void removeFullScanRequest(Platform& platform);

}  // namespace punchvane
