// The components the program works with on the attendance database icdat: the connection, the
// unit of work, the export query with its cut-off filter and the re-export query.
#pragma once

#include "db/connection.h"
#include "db/query.h"
#include "util/date_time.h"

namespace punchvane {

// The queries' names, which their failure texts carry in front ("SQLQuery1 : Field not found ...").
inline constexpr const char* kExportQueryName = "SQLQuery1";
inline constexpr const char* kReexportQueryName = "SQLQuery2";

inline constexpr const char* kInitialStatement =
    "select * from icdat.checkinout as io, icdat.userinfo as ui where (io.userid = ui.userid) "
    "and (io.sensorid < 900)";
inline constexpr const char* kStartupStatement =
    "select * from icdat.checkinout as io, icdat.userinfo as ui where (io.userid = ui.userid) "
    "and (io.sensorid < 999) order by checktime desc";
// Each row stores the marker the program set in it: 999 exported, 998 failed conversion.
inline constexpr const char* kExportUpdateStatement =
    "update checkinout set sensorid = :sensorid where id = :id";
inline constexpr const char* kReexportStatement =
    "select * from icdat.checkinout where (checktime between :d1 and :d2) and (sensorid >= 900)";
inline constexpr const char* kReexportUpdateStatement =
    "update checkinout set sensorid = 1 where id = :id";

inline constexpr int kMarkerExported = 999;
inline constexpr int kMarkerFailed = 998;
inline constexpr int kMarkerReset = 1;

// The first moment the export query lets through: 26 October 2012 10:00:00.
inline constexpr DateTime kCutOff{2012, 10, 26, 10, 0, 0, 0};

class AttendanceDatabase {
 public:
  explicit AttendanceDatabase(ConnectionSettings settings);

  // The start-up steps: replace the export query's statement by the start-up statement, connect
  // and open the query (unfiltered) for the grid. Raises on failure; the steps after it do not
  // run, but the statement is replaced in any case, so every later cycle runs the start-up
  // statement.
  void prepareExportQuery();

  // The export query's record filter: the row's checktime is the cut-off or later.
  static bool passesCutOff(const Query& query);

  // Declared in this order on purpose: members are built in declaration order and destroyed in
  // reverse, and each query holds references to the connection and the transaction (a query
  // detaches itself from the transaction when it is destroyed), so both must outlive the queries.
  Connection connection;
  Transaction transaction;
  // The pending bookings: fields id, userid, checktime, checktype, verifycode, SN, sensorid,
  // WorkCode, Reserved, badgenumber. Its statement is kInitialStatement until prepareExportQuery()
  // has been called, and kStartupStatement from then on, whether the start-up succeeded or not;
  // a program that exports always calls prepareExportQuery() or sets kStartupStatement itself.
  Query exportQuery;
  // The exported bookings of a re-export request's time range (parameters d1 and d2).
  Query reexportQuery;
};

}  // namespace punchvane
