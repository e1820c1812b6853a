/* The bare client: the statements of one export cycle on MariaDB Connector/C and nothing else.
 *
 *   baseline [--select cycle|columns|all] [--marks set|per-row] HOST PORT USER DATABASE OUTFILE
 *   baseline --version
 *
 * Connects (no password), selects DATABASE, sends one select and stores its whole result
 * (mysql_store_result), writes one line per row to OUTFILE, then marks every row exported
 * (sensorid 999), in the order of the result. A row already marked 998 (failed conversion) is
 * not sent: in the benchmark's data those are exactly the rows that fail again, whose marker
 * would not change.
 *
 * --select  cycle    the ten columns a cycle binds, narrowed to the cut-off, newest first: the
 *                    statement an export cycle sends (default);
 *           columns  the same without the cut-off: the window's start-up statement;
 *           all      the former start-up statement, "select * ...": every column of both tables.
 * --marks   set      "start transaction", then "update checkinout set sensorid = '999' where id
 *                    in (...)" with up to 1000 ids each, then "commit" (default);
 *           per-row  "update checkinout set sensorid = '999' where id = N" once per row, each
 *                    under the server's automatic commit.
 *
 * --version prints the version of Connector/C and exits: the client's start-up alone.
 *
 * Prints "rows: N, marked: M, select bytes: B" on success, B being what Connector/C counts as
 * read from the server between sending the select and holding its whole result; exits 1 with the
 * client's error text on any failure. It is the peer that `punchvane --once` is measured against.
 */
#include <mysql.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define COLUMNS                                                                                 \
  "select io.id, io.userid, io.checktime, io.checktype, io.verifycode, io.SN, io.sensorid, "    \
  "io.WorkCode, io.Reserved, ui.badgenumber from icdat.checkinout as io, icdat.userinfo as ui " \
  "where (io.userid = ui.userid) and (io.sensorid < 999) "

static const char kCycleSelect[] =
    COLUMNS "and (io.checktime >= '2012-10-26 10:00:00') order by checktime desc";
static const char kColumnsSelect[] = COLUMNS "order by checktime desc";
static const char kAllSelect[] =
    "select * from icdat.checkinout as io, icdat.userinfo as ui where (io.userid = ui.userid) "
    "and (io.sensorid < 999) order by checktime desc";

enum { kIdsPerStatement = 1000 };

static void fail(MYSQL* mysql, const char* what) {
  fprintf(stderr, "baseline: %s: %s\n", what, mysql ? mysql_error(mysql) : "out of memory");
  exit(1);
}

static void run(MYSQL* mysql, const char* sql, size_t length, const char* what) {
  if (mysql_real_query(mysql, sql, (unsigned long)length) != 0) fail(mysql, what);
}

/* The index of the column named `name` (the first of that name), or -1. */
static int columnIndex(MYSQL_RES* result, const char* name) {
  const unsigned int count = mysql_num_fields(result);
  const MYSQL_FIELD* fields = mysql_fetch_fields(result);
  for (unsigned int i = 0; i < count; ++i) {
    if (strcasecmp(fields[i].name, name) == 0) return (int)i;
  }
  return -1;
}

static const char* text(MYSQL_ROW row, int column) {
  return column >= 0 && row[column] != NULL ? row[column] : "";
}

static size_t bytesRead(MYSQL* mysql) {
  size_t bytes = 0;
  if (mariadb_get_infov(mysql, MARIADB_CONNECTION_BYTES_READ, &bytes) != 0) return 0;
  return bytes;
}

static int usage(void) {
  fprintf(stderr,
          "usage: baseline [--select cycle|columns|all] [--marks set|per-row] HOST PORT USER "
          "DATABASE OUTFILE\n       baseline --version\n");
  return 2;
}

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "--version") == 0) {
    printf("baseline on Connector/C %s\n", mysql_get_client_info());
    return 0;
  }
  const char* select = kCycleSelect;
  size_t selectLength = sizeof kCycleSelect - 1;
  int setBased = 1;
  int arg = 1;
  for (; arg + 1 < argc && strncmp(argv[arg], "--", 2) == 0; arg += 2) {
    const char* value = argv[arg + 1];
    if (strcmp(argv[arg], "--select") == 0 && strcmp(value, "cycle") == 0) {
      select = kCycleSelect;
      selectLength = sizeof kCycleSelect - 1;
    } else if (strcmp(argv[arg], "--select") == 0 && strcmp(value, "columns") == 0) {
      select = kColumnsSelect;
      selectLength = sizeof kColumnsSelect - 1;
    } else if (strcmp(argv[arg], "--select") == 0 && strcmp(value, "all") == 0) {
      select = kAllSelect;
      selectLength = sizeof kAllSelect - 1;
    } else if (strcmp(argv[arg], "--marks") == 0 && strcmp(value, "set") == 0) {
      setBased = 1;
    } else if (strcmp(argv[arg], "--marks") == 0 && strcmp(value, "per-row") == 0) {
      setBased = 0;
    } else {
      return usage();
    }
  }
  if (argc - arg != 5) return usage();
  const char* host = argv[arg];
  const unsigned int port = (unsigned int)atoi(argv[arg + 1]);
  const char* user = argv[arg + 2];
  const char* database = argv[arg + 3];
  const char* outFile = argv[arg + 4];

  MYSQL* mysql = mysql_init(NULL);
  if (mysql == NULL) fail(NULL, "mysql_init");
  if (mysql_real_connect(mysql, host, user, NULL, NULL, port, NULL, 0) == NULL) {
    fail(mysql, "connect");
  }
  if (mysql_select_db(mysql, database) != 0) fail(mysql, "select database");

  const size_t readBefore = bytesRead(mysql);
  run(mysql, select, selectLength, "select");
  MYSQL_RES* result = mysql_store_result(mysql);
  if (result == NULL) fail(mysql, "store result");
  const size_t selectBytes = bytesRead(mysql) - readBefore;

  const int id = columnIndex(result, "id");
  const int checktime = columnIndex(result, "checktime");
  const int checktype = columnIndex(result, "checktype");
  const int workCode = columnIndex(result, "WorkCode");
  const int badge = columnIndex(result, "badgenumber");
  const int sensorid = columnIndex(result, "sensorid");
  if (id < 0) {
    fprintf(stderr, "baseline: the result has no id column\n");
    return 1;
  }

  FILE* out = fopen(outFile, "wb");
  if (out == NULL) {
    perror(outFile);
    return 1;
  }
  MYSQL_ROW row;
  unsigned long rows = 0;
  while ((row = mysql_fetch_row(result)) != NULL) {
    fprintf(out, "%s %s %s %s %s\r\n", text(row, checktime), text(row, badge), text(row, checktype),
            text(row, workCode), text(row, id));
    ++rows;
  }
  if (fclose(out) != 0) {
    perror(outFile);
    return 1;
  }

  static const char kHead[] = "update checkinout set sensorid = '999' where id in (";
  /* Ids are at most 11 characters and a separator each. */
  char* sql = malloc(sizeof kHead + kIdsPerStatement * 13 + 2);
  if (sql == NULL) fail(NULL, "malloc");
  unsigned long marked = 0;
  size_t length = 0;
  int inChunk = 0;
  if (setBased) run(mysql, "start transaction", 17, "start transaction");
  mysql_data_seek(result, 0);
  while ((row = mysql_fetch_row(result)) != NULL) {
    if (strcmp(text(row, sensorid), "998") == 0) continue;
    ++marked;
    if (!setBased) {
      length = (size_t)snprintf(sql, 128, "update checkinout set sensorid = '999' where id = %s",
                                text(row, id));
      run(mysql, sql, length, "update");
      continue;
    }
    if (inChunk == 0) {
      memcpy(sql, kHead, sizeof kHead - 1);
      length = sizeof kHead - 1;
    } else {
      sql[length++] = ',';
    }
    const size_t idLength = strlen(text(row, id));
    if (idLength > 11) {
      fprintf(stderr, "baseline: id %s is too long\n", text(row, id));
      return 1;
    }
    memcpy(sql + length, text(row, id), idLength);
    length += idLength;
    if (++inChunk == kIdsPerStatement) {
      sql[length++] = ')';
      run(mysql, sql, length, "update");
      inChunk = 0;
    }
  }
  if (inChunk > 0) {
    sql[length++] = ')';
    run(mysql, sql, length, "update");
  }
  if (setBased) run(mysql, "commit", 6, "commit");
  free(sql);
  mysql_free_result(result);
  mysql_close(mysql);
  printf("rows: %lu, marked: %lu, select bytes: %zu\n", rows, marked, selectBytes);
  return 0;
}
