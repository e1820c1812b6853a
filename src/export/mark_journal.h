// The marks of rows whose lines are in buchungen.txt but whose marks have not reached the
// database yet, kept in the program directory (kMarkJournalFileName) from the moment the lines go
// into buchungen.txt until the marks are committed. The next export cycle applies them before it
// exports anything, so a cycle whose marks failed (a refused statement, a lost server, a killed
// process) does not deliver its bookings a second time.
//
// Whether the lines reached buchungen.txt is told by the write that puts them there: the journal
// is written, and synced, after the new buchungen.txt is complete in its temporary file and
// before that file is renamed into place, and it names the temporary file. While that file still
// exists the rename has not happened and the journal's rows were not delivered; once it is gone
// they were. So no moment of a crash leaves rows delivered and unrecorded, or recorded and not
// delivered. A journal is written for every write of this cycle's buchungen.txt, also one without
// marks: once delivered, it also tells that a buchungen.sic left in that directory is already in
// the new buchungen.txt. The journal of a slice whose marks go to the server while the next slice
// is written names no file: by then the buchungen.sic of its write is gone, and one that the next
// slice's stage sets aside holds the delivered lines, for the next stage to bring back.
#pragma once

#include <optional>
#include <string>

#include "db/row_marks.h"
#include "platform/platform.h"

namespace punchvane {

inline constexpr const char* kMarkJournalFileName = "Markierungen.txt";

struct MarkJournal {
  std::string databaseName;  // Datenbank.ini's DatabaseName when the rows were delivered
  // The temporary file of the write that delivers the rows; the rows count as delivered once it
  // is gone. Empty: delivered (no file was written for them).
  std::string deliveryFile;
  RowMarks marks;

  // Whether the journal's rows reached buchungen.txt (see above).
  bool delivered(Platform& platform) const;
};

// The journal's path: kMarkJournalFileName in programDir.
std::string markJournalPath();

// Replaces the journal atomically (line_file.h's rules). Raises the file texts of line_file.h.
void writeMarkJournal(const MarkJournal& journal, Platform& platform);

// The journal, or std::nullopt when there is none. Raises "Unable to open file ..." when it
// cannot be read, and a text naming the file and its line when it is not a journal this program
// wrote: such a file is never guessed at, so the cycle stops until an operator looks at it.
std::optional<MarkJournal> readMarkJournal(Platform& platform);

// Deletes the journal. Raises line_file.h's "Unable to delete file" text.
void removeMarkJournal(Platform& platform);

}  // namespace punchvane
