/*
 * Lets the server generate the bookings itself, with a single insert that selects from a sequence
 * table.
 */
#include "support/bulk_bookings.h"

namespace punchvane::test {

void addBulkBookings(TestDatabase& db, const BulkBookings& bookings) {
  // A count of 3 reads seq_0_to_2, giving offsets of 0, 1 and 2 steps; zero or less would name no
  // valid range.
  if (bookings.count <= 0) return;
  // seq_0_to_N is ordered, so the ids rise with the checktimes.
  db.exec(
      "insert into icdat.checkinout (userid, checktime, checktype, verifycode, SN, sensorid, "
      "WorkCode, Reserved, "
      "Memoinfo) select " +
      std::to_string(bookings.userid) + ", timestamp(" + db.literal(bookings.from) +
      ") + interval seq " + bookings.step + ", " + db.literal(bookings.checktype) +
      ", 1, 'SN0001', " + db.literal(bookings.sensorid) + ", '', '', 'memo' from seq_0_to_" +
      std::to_string(bookings.count - 1) + " order by seq");
}

}  // namespace punchvane::test
