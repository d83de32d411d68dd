// A test store on PostgreSQL from CSV texts.
#include "postgres_store.h"

#include <sstream>
#include <stdexcept>

#include "pg_connection.h"
#include "pg_store_schema.h"
#include "pg_table_import.h"

namespace pgtest {

namespace {

void importText(monhub::pg::Connection &conn, const monhub::ImportTable &table,
                const std::string &csv) {
  // An empty text skips the importer altogether, so it need not even hold a header line.
  if (csv.empty())
    return;
  std::istringstream in(csv);
  const monhub::ImportReport report = monhub::importPostgresTable(conn, table, in);
  // Turns a refused import into an exception, so a test cannot go on with a half-filled store.
  // front() needs at least one problem in such a report.
  if (!report.committed())
    throw std::runtime_error("the test data was not imported: line " +
                             std::to_string(report.problems.front().line) + ": " +
                             report.problems.front().message);
}

} // namespace

void makeStore(const ScratchDatabase &database, const std::string &queryRole,
               const std::string &nodesCsv, const std::string &deploymentsCsv) {
  monhub::pg::Connection admin = monhub::pg::Connection::open(database.connectionString());
  // Comes before the imports, which write into the tables it makes, over the same superuser
  // connection.
  monhub::pg::initStore(admin, queryRole);
  importText(admin, monhub::kNodeImport, nodesCsv);
  importText(admin, monhub::kDeploymentImport, deploymentsCsv);
}

} // namespace pgtest
