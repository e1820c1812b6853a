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

// The export query names the ten columns its fields bind, so that nothing else of the two tables
// (photos, notes, columns of the attendance system's own) crosses the network. Each statement has
// a form narrowed to the cut-off (the record filter's condition) that the export cycle sends.
#define PUNCHVANE_EXPORT_SELECT                                                                 \
  "select io.id, io.userid, io.checktime, io.checktype, io.verifycode, io.SN, io.sensorid, "    \
  "io.WorkCode, io.Reserved, ui.badgenumber from icdat.checkinout as io, icdat.userinfo as ui " \
  "where (io.userid = ui.userid) "
#define PUNCHVANE_CUT_OFF_CONDITION "and (io.checktime >= '2012-10-26 10:00:00') "
inline constexpr const char* kInitialStatement = PUNCHVANE_EXPORT_SELECT "and (io.sensorid < 900)";
inline constexpr const char* kInitialCycleStatement =
    PUNCHVANE_EXPORT_SELECT "and (io.sensorid < 900) " PUNCHVANE_CUT_OFF_CONDITION;
inline constexpr const char* kStartupStatement =
    PUNCHVANE_EXPORT_SELECT "and (io.sensorid < 999) order by checktime desc";
inline constexpr const char* kStartupCycleStatement = PUNCHVANE_EXPORT_SELECT
    "and (io.sensorid < 999) " PUNCHVANE_CUT_OFF_CONDITION "order by checktime desc";
#undef PUNCHVANE_EXPORT_SELECT
#undef PUNCHVANE_CUT_OFF_CONDITION
// Each row stores the marker the program set in it: 999 exported, 998 failed conversion. The
// rows of one marker are written together, their ids listed.
inline constexpr const char* kExportUpdateStatement =
    "update checkinout set sensorid = :sensorid where id in (:id)";
inline constexpr const char* kReexportStatement =
    "select id, sensorid from icdat.checkinout where (checktime between :d1 and :d2) and "
    "(sensorid >= 900)";
inline constexpr const char* kReexportUpdateStatement =
    "update checkinout set sensorid = 1 where id in (:id)";

inline constexpr int kMarkerExported = 999;
inline constexpr int kMarkerFailed = 998;
inline constexpr int kMarkerReset = 1;

// The first moment the export query lets through: 26 October 2012 10:00:00 (the record filter,
// and the cut-off condition of the statements above).
inline constexpr DateTime kCutOff{2012, 10, 26, 10, 0, 0, 0};

class AttendanceDatabase {
 public:
  explicit AttendanceDatabase(ConnectionSettings settings);

  // The start-up steps: replace the export query's statement by the start-up statement, connect
  // and open the query (unfiltered) for the grid. Raises on failure; the steps after it do not
  // run, but the statement is replaced in any case, so every later cycle runs the start-up
  // statement.
  void prepareExportQuery();
  // Puts the export query on the start-up statement (and its form narrowed to the cut-off), as
  // prepareExportQuery() does, without connecting or opening it.
  void useStartupStatement();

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
