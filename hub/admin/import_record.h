/*
 * What the last import into each table took, kept in the store so that a
 * serving hub (another process) can report it (metrics.h).
 *
 * It is kept where users and sessions are, out of reach of every client
 * statement by construction: the table imports of the credentials file
 * beside an SQLite store, or monhub_credentials.imports of a PostgreSQL
 * store.  A store made before it has no such table: the first import
 * makes it, and a reader takes its absence as no import recorded, so old
 * stores keep working unchanged.
 */
#ifndef MONHUB_IMPORT_RECORD_H
#define MONHUB_IMPORT_RECORD_H

#include <cstdint>
#include <string>
#include <vector>

#include "metrics.h"
#include "pg_connection.h"
#include "sqlite_handles.h"
#include "store_address.h"

namespace monhub {

// The table names records are kept under.
constexpr const char *kNodesImportName = "nodes";
constexpr const char *kDeploymentsImportName = "deployments";

// Records an import that committed, replacing the table's last record.
// Throws StoreError or pg::Error when the store cannot be written.
void recordImport(const std::string &storePath, const ImportFigures &import);
// On a connection that has the credentials file as schema (within the
// caller's transaction).
void recordImport(sqlite3 *db, const std::string &schema, const ImportFigures &import);
void recordImport(pg::Connection &admin, const ImportFigures &import);
void recordImport(const StoreAddress &store, const ImportFigures &import);

// The records, in table order; none when no import was recorded.
std::vector<ImportFigures> importRecords(sqlite3 *credentials, const std::string &schema = "main");
std::vector<ImportFigures> importRecords(pg::Connection &admin);

} // namespace monhub

#endif
