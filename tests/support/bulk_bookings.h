// Many bookings for a test in one statement on the harness's server, however many there are
// (MariaDB's sequence tables count them out), instead of a statement per booking.
#pragma once

#include <string>

#include "support/test_database.h"

namespace punchvane::test {

// `count` bookings of one employee, `step` apart from `from` on, oldest first with ascending ids;
// each as TestDatabase::addBooking writes one (verifycode 1, SN SN0001, WorkCode and Reserved
// empty, Memoinfo memo).
struct BulkBookings {
  int count = 0;
  int userid = 1;
  std::string from = "2013-01-01 00:00:00";
  std::string step = "minute";  // an SQL interval unit: second, minute, hour, day
  std::string checktype = "I";
  std::string sensorid = "0";
};

// Inserts the bookings into the harness's icdat.checkinout.
void addBulkBookings(TestDatabase& db, const BulkBookings& bookings);

}  // namespace punchvane::test
