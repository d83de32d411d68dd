// A hub store in a test database, made and filled through the hub's own
// code (pg_store_schema.h, pg_table_import.h), as monhub init and monhub
// import make them: for tests that want the same data in an SQLite store
// and a PostgreSQL one without running the monhub program.
#ifndef TESTS_SUPPORT_POSTGRES_STORE_H
#define TESTS_SUPPORT_POSTGRES_STORE_H

#include <string>

#include "postgres_cluster.h"

namespace pgtest {

// Makes the hub store in database, with queryRole (made when missing) as
// its query role, and imports the CSV texts (either may be empty: the
// table stays empty).  Throws std::runtime_error when an import does not
// commit, naming its first problem.
void makeStore(const ScratchDatabase &database, const std::string &queryRole,
               const std::string &nodesCsv, const std::string &deploymentsCsv = "");

} // namespace pgtest

#endif
