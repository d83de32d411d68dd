/*
 * The engine on a PostgreSQL store.
 *
 * A statement is checked by the statement gate (statement_gate.h), by the
 * hub's own code and with the SQLite engine's faults, before its text goes
 * to PostgreSQL; it then runs as it stands on a pooled connection, as the
 * query role, as a read-only transaction of its own, with the time limit
 * (statement_timeout), bounds on temporary files and working memory, and
 * the search_path monhub_sql, pg_catalog (hub_sql.h).  Its rows come one
 * at a time (libpq's single-row mode) into the same rowset, with the same
 * limits, as the SQLite engine writes; cells are written as the SQLite hub
 * writes them.
 *
 * A store that cannot be reached is answered 503, and the next statement
 * tries a new connection: the hub needs no restart when PostgreSQL comes
 * back.
 */
#ifndef MONHUB_POSTGRES_ENGINE_H
#define MONHUB_POSTGRES_ENGINE_H

#include <memory>
#include <string>

#include "monhub/engine.h"

namespace monhub {

// Opens the store at conninfo.  Client statements run as queryRole; when
// it is empty, as the role monhub init named in the store, or as the
// connection's own role when that may not read it (the query role itself).
// Its connections are conninfo's with the user replaced by the query role
// (whose password, if it needs one, libpq finds as usual).  Throws std::runtime_error when
// PostgreSQL cannot be reached, the database holds no hub store, or the role cannot be taken.
std::unique_ptr<Engine> openPostgresEngine(const std::string &conninfo, const Limits &limits = {},
                                           std::string queryRole = {});

} // namespace monhub

#endif
