/*
 * Holds a named lock on the database server for the lifetime of the object's own connection. The
 * constructor connects, asks for the lock with a bounded wait, and either returns holding it or
 * throws. When the wait runs out, the same connection looks up the current holder, and the answer
 * goes into the text of ExporterBusy. Lock and message take the name from one function, so they
 * cannot differ.
 */
#include "db/server_exporter_lock.h"

#include <exception>

namespace punchvane {

namespace {

// The holder of the server lock as the server shows it: its connection, user and client host.
std::string serverLockHolder(Connection& connection, const std::string& quotedName) {
  try {
    const Result used = connection.select("select is_used_lock(" + quotedName + ")");
    MYSQL_ROW row = used ? mysql_fetch_row(used.get()) : nullptr;
    // NULL means nobody holds the lock: the holder may have let go after the wait ran out but
    // before this query.
    if (row == nullptr || row[0] == nullptr) return {};
    const std::string id = row[0];
    // SHOW PROCESSLIST, which every server version has, lists the connections the user may see.
    const Result list = connection.select("show processlist");
    // Columns 0, 1 and 2 are the connection's id, user and client host. Ids are compared as text,
    // just as both statements return them.
    while (MYSQL_ROW process = list ? mysql_fetch_row(list.get()) : nullptr) {
      if (process[0] == nullptr || id != process[0]) continue;
      std::string text = "server connection " + id;
      if (process[1] != nullptr) text += std::string(" of user ") + process[1];
      if (process[2] != nullptr) text += std::string(" from ") + process[2];
      return text;
    }
    return "server connection " + id;
  } catch (const std::exception&) {
    return {};  // the holder stays unnamed; the lock's state is what counts
  }
}

}  // namespace

std::string exportLockName(const std::string& databaseName) { return "punchvane:" + databaseName; }

std::string serverLockBusyText(const std::string& databaseName, const std::string& serverHolder,
                               const std::string& localHolder, std::chrono::seconds wait) {
  std::string holder = serverHolder;
  // With "A" from the server and "B" from this host the text reads "A; the export directory: B"; a
  // lone "B" stands without the label.
  if (!localHolder.empty())
    holder += (holder.empty() ? "" : "; the export directory: ") + localHolder;
  return "Export cycle skipped: another export holds the lock \"" + exportLockName(databaseName) +
         "\" of database " + databaseName + " on the server" +
         (holder.empty() ? std::string() : " (" + holder + ")") +
         " and did not release it within " + std::to_string(wait.count()) +
         " s; nothing was written and no row was marked.";
}

ServerExporterLock::ServerExporterLock(const ConnectionSettings& settings,
                                       std::chrono::seconds wait,
                                       const std::function<std::string()>& localHolder,
                                       Platform& platform, ConnectionProbes& probes)
    : connection_(settings, platform, probes) {
  connection_.connect();
  const std::string name = exportLockName(settings.databaseName);
  const std::string quotedName = connection_.quote(name);
  const Result taken = connection_.select("select get_lock(" + quotedName + ", " +
                                          std::to_string(wait.count()) + ")");
  MYSQL_ROW row = taken ? mysql_fetch_row(taken.get()) : nullptr;
  // get_lock answers 1 when taken, 0 when the wait ran out and NULL on an error, so NULL must not
  // be reported as a busy lock.
  if (row == nullptr || row[0] == nullptr) {
    connection_.fail("the lock \"" + name + "\" could not be taken");
  }
  if (std::string(row[0]) == "1") return;
  throw ExporterBusy(serverLockBusyText(settings.databaseName,
                                        serverLockHolder(connection_, quotedName),
                                        localHolder ? localHolder() : std::string(), wait));
}

}  // namespace punchvane
