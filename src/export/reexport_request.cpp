#include "export/reexport_request.h"

#include <stdexcept>

#include "settings/program_dir.h"
#include "settings/settings_file.h"
#include "util/date_time.h"
#include "util/line_file.h"

namespace punchvane {

namespace {

std::string keyText(const char* key) { return std::string("[") + kRequestSection + "] " + key; }

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The marks that reset the rows: every row whose marker is not the reset marker already. Raises
// for an id that is not a number before any row is marked.
RowMarks resetMarks(const FetchedRows& rows) {
  const size_t id = rows.fieldIndex("id");
  const size_t sensorid = rows.fieldIndex("sensorid");
  const std::string reset = std::to_string(kMarkerReset);
  RowMarks marks;
  // The statement writes the reset marker as a number.
  marks.markerIsText = false;
  for (size_t row = 0; row < rows.size(); ++row) {
    if (rows.value(row, sensorid) == reset) continue;
    marks.add(kMarkerReset, rows.id(row, id));
  }
  return marks;
}

}  // namespace

std::optional<std::string> reexportRangeRefusal(const std::optional<std::string>& from,
                                                const std::optional<std::string>& to) {
  const std::pair<const char*, const std::optional<std::string>*> bounds[] = {
      {kRequestFromKey, &from}, {kRequestToKey, &to}};
  DateTime times[2];
  for (size_t i = 0; i < 2; ++i) {
    const auto& [key, value] = bounds[i];
    if (!*value || (*value)->empty()) return keyText(key) + " is missing or empty";
    const std::optional<DateTime> bound = parseCalendarDateTime(**value);
    if (!bound) {
      return keyText(key) + "=\"" + **value +
             "\" is not a date and time (YYYY-MM-DD HH:MM:SS or YYYY-MM-DD)";
    }
    times[i] = *bound;
  }
  if (times[0] > times[1]) {
    return keyText(kRequestFromKey) + "=\"" + *from + "\" lies after " + kRequestToKey + "=\"" +
           *to + "\"";
  }
  return std::nullopt;
}

ReexportOutcome serveReexportRequest(BookingStore& database, CycleObserver& observer,
                                     Platform& platform,
                                     const std::function<void(const RowMarks&)>& beforeReset) {
  ReexportOutcome outcome;
  const std::string servedPath = pathInDir(programDir(), kServedRequestFileName);
  const bool setAside = fileExists(servedPath, platform);
  const std::string requestPath =
      setAside ? servedPath : pathInDir(programDir(), kReexportRequestFileName);
  if (!fileExists(requestPath, platform)) return outcome;

  std::optional<std::string> from;
  std::optional<std::string> to;
  {
    const SettingsFile request(requestPath, platform);
    from = request.readValue(kRequestSection, kRequestFromKey);
    to = request.readValue(kRequestSection, kRequestToKey);
  }
  outcome.from = from.value_or("");
  outcome.to = to.value_or("");

  // A range the database would read in its own way (a missing bound as the empty text, a
  // reversed one as no rows, a malformed one as whatever it makes of it) is not guessed at: the
  // request goes aside where the operator finds it, and the export goes on without it.
  if (const std::optional<std::string> reason = reexportRangeRefusal(from, to)) {
    const std::string refusedPath = pathInDir(programDir(), kRefusedRequestFileName);
    outcome.state = ReexportOutcome::State::Refused;
    outcome.refusal = "Re-export request \"" + requestPath + "\" refused: " + *reason;
    if (const SystemError error = platform.renameFile(requestPath, refusedPath)) {
      outcome.refusal +=
          "; it could not be moved to \"" + refusedPath + "\": " + platform.errorText(error);
    } else {
      outcome.refusal += "; it was moved to \"" + refusedPath + "\"";
    }
    return outcome;
  }

  // Renamed before anything is reset: a request that could not be deleted after its resets would
  // otherwise reset its rows again with every cycle, and they would be exported again each time.
  if (!setAside) {
    if (const SystemError error = platform.renameFile(requestPath, servedPath)) {
      throw std::runtime_error(kRequestText + quoted(requestPath) + kNotSetAsideText +
                               quoted(servedPath) + ": " + platform.errorText(error));
    }
  }

  const FetchedRows rows = database.fetchExportedRows(*from, *to);
  const RowMarks resets = resetMarks(rows);
  if (beforeReset) beforeReset(resets);
  database.markRows(resets, [&observer](size_t written, size_t total) {
    observer.progress(written, total);
    observer.yield();
  });
  outcome.rowsReset = rows.size();

  if (const SystemError error = platform.deleteFile(servedPath)) {
    throw std::runtime_error(kRequestText + quoted(servedPath) + kNotDeletedText +
                             platform.errorText(error) + kNotDeletedAdvice);
  }
  outcome.state = ReexportOutcome::State::Served;
  return outcome;
}

std::string reexportText(const ReexportOutcome& outcome) {
  switch (outcome.state) {
    case ReexportOutcome::State::Served:
      return "re-export request served: " + std::string(kRequestFromKey) + " " + outcome.from +
             " " + kRequestToKey + " " + outcome.to + ", " + std::to_string(outcome.rowsReset) +
             (outcome.rowsReset == 1 ? " row reset" : " rows reset");
    case ReexportOutcome::State::Refused:
      return outcome.refusal;
    case ReexportOutcome::State::None:
      break;
  }
  return {};
}

}  // namespace punchvane
