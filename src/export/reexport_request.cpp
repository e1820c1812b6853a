#include "export/reexport_request.h"

#include <unistd.h>

#include <charconv>
#include <string>

#include "settings/program_dir.h"
#include "settings/settings_file.h"
#include "util/line_file.h"

namespace punchvane {

namespace {

// The marks that reset the rows: every row whose marker is not the reset marker already.
RowMarks resetMarks(const FetchedRows& rows) {
  const size_t id = rows.fieldIndex("id");
  const size_t sensorid = rows.fieldIndex("sensorid");
  const std::string reset = std::to_string(kMarkerReset);
  RowMarks marks;
  // The statement writes the reset marker as a number.
  marks.markerIsText = false;
  for (size_t row = 0; row < rows.size(); ++row) {
    if (rows.value(row, sensorid) == reset) continue;
    const std::string_view text = rows.value(row, id).value_or("");
    int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    marks.add(kMarkerReset, value);
  }
  return marks;
}

}  // namespace

void serveReexportRequest(AttendanceDatabase& database) {
  const std::string requestPath = pathInDir(programDir(), kReexportRequestFileName);
  if (!fileExists(requestPath)) return;

  std::string from;
  std::string to;
  {
    const SettingsFile request(requestPath);
    from = request.readText("1", "von", "");
    to = request.readText("1", "bis", "");
  }

  // Each pass is marked on its own; the passes end when a fresh fetch finds nothing left.
  FetchedRows rows = database.fetchExportedRows(from, to);
  do {
    database.markRows(resetMarks(rows));
    rows = database.fetchExportedRows(from, to);
  } while (!rows.empty());

  // Only a request whose last pass went through is consumed; a failure above leaves it in place.
  ::unlink(requestPath.c_str());
}

}  // namespace punchvane
