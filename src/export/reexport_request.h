// Re-export requests: Restoredaten.ini in the program directory names a time range whose exported
// bookings are to be exported again.
#pragma once

#include "db/attendance_database.h"

namespace punchvane {

inline constexpr const char* kReexportRequestFileName = "Restoredaten.ini";

// Serves Restoredaten.ini in programDir when it exists: resets the marks of the requested range
// to 1, pass after pass (each in a transaction of its own) until a fresh fetch finds no row, then
// deletes the request. A failure leaves the request in place; passes done so far stay done.
void serveReexportRequest(AttendanceDatabase& database);

}  // namespace punchvane
