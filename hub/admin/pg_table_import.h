/*
 * The CSV import into a PostgreSQL store: the records table_import.h has
 * checked go into the table with COPY, in one transaction that first
 * deletes the table's rows.  Readers see the old rows until it commits and
 * the new ones after (MVCC), never an empty or half table; a second import
 * of the same table waits for the first (the table is locked against other
 * writers, not against readers).  A monhub killed during an import leaves
 * the table as it was: the server rolls back the transaction of a
 * connection that is gone.
 */
#ifndef MONHUB_PG_TABLE_IMPORT_H
#define MONHUB_PG_TABLE_IMPORT_H

#include <istream>
#include <string>

#include "pg_connection.h"
#include "table_import.h"

namespace monhub {

// Replaces table's rows in the store of conn (an admin connection) with
// the CSV records of in.  Throws pg::Error when the store fails, and
// std::runtime_error when in cannot be read to its end; nothing is
// imported then.
ImportReport importPostgresTable(pg::Connection &conn, const ImportTable &table, std::istream &in);

} // namespace monhub

#endif
