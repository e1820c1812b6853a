/* The bare client: the statements of one export cycle on MariaDB Connector/C and nothing else.
 *
 *   baseline HOST PORT USER DATABASE OUTFILE
 *
 * Connects (no password), selects DATABASE, sends the start-up select and stores its whole result
 * (mysql_store_result), writes one line per row to OUTFILE, then sends
 * "update checkinout set sensorid = '999' where id = N" once per row, in the order of the result,
 * each under the server's automatic commit. Prints "rows: N" on success; exits 1 with the client's
 * error text on any failure. It is the peer that `punchvane --once` is measured against.
 */
#include <mysql.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char kStartupSelect[] =
    "select * from icdat.checkinout as io, icdat.userinfo as ui where (io.userid = ui.userid) "
    "and (io.sensorid < 999) order by checktime desc";

static void fail(MYSQL* mysql, const char* what) {
  fprintf(stderr, "baseline: %s: %s\n", what, mysql ? mysql_error(mysql) : "out of memory");
  exit(1);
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

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: baseline HOST PORT USER DATABASE OUTFILE\n");
    return 2;
  }
  MYSQL* mysql = mysql_init(NULL);
  if (mysql == NULL) fail(NULL, "mysql_init");
  if (mysql_real_connect(mysql, argv[1], argv[3], NULL, NULL, (unsigned int)atoi(argv[2]), NULL,
                         0) == NULL) {
    fail(mysql, "connect");
  }
  if (mysql_select_db(mysql, argv[4]) != 0) fail(mysql, "select database");

  if (mysql_real_query(mysql, kStartupSelect, sizeof kStartupSelect - 1) != 0) {
    fail(mysql, "select");
  }
  MYSQL_RES* result = mysql_store_result(mysql);
  if (result == NULL) fail(mysql, "store result");

  const int id = columnIndex(result, "id");
  const int checktime = columnIndex(result, "checktime");
  const int checktype = columnIndex(result, "checktype");
  const int workCode = columnIndex(result, "WorkCode");
  const int badge = columnIndex(result, "badgenumber");
  if (id < 0) {
    fprintf(stderr, "baseline: the result has no id column\n");
    return 1;
  }

  FILE* out = fopen(argv[5], "wb");
  if (out == NULL) {
    perror(argv[5]);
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
    perror(argv[5]);
    return 1;
  }

  char sql[128];
  mysql_data_seek(result, 0);
  while ((row = mysql_fetch_row(result)) != NULL) {
    const int length = snprintf(
        sql, sizeof sql, "update checkinout set sensorid = '999' where id = %s", text(row, id));
    if (mysql_real_query(mysql, sql, (unsigned long)length) != 0) fail(mysql, "update");
  }
  mysql_free_result(result);
  mysql_close(mysql);
  printf("rows: %lu\n", rows);
  return 0;
}
