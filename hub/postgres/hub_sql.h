/*
 * The hub's dialect on PostgreSQL: the schema monhub_sql, which the query
 * connections put before pg_catalog on their search_path.
 *
 * The statement gate passes a text only when PostgreSQL reads its tokens
 * as SQLite does, and the text is run as it stands; what PostgreSQL would
 * still do otherwise than the SQLite hub is defined here, under the names
 * the texts use:
 *
 *   LIKE and NOT LIKE on text (the operators ~~ and !~~, and SQLite's
 *     function like(pattern, text)): '*' is the only
 *     wildcard, '%', '_' and '\' stand for themselves, ASCII letters match
 *     without regard to case; built on PostgreSQL's own LIKE (the pattern
 *     translated, '*' to '%' and the rest escaped; letters folded by
 *     lower() under the collation "C"), as SQL functions that
 *     the planner inlines;
 *   lower and upper fold ASCII letters only, as SQLite's do; round gives
 *     a real, halves away from zero; substr counts a start below 1 from
 *     the end and a negative length backwards, as SQLite's does;
 *   SQLite's functions that PostgreSQL lacks: instr, ifnull, iif, typeof,
 *     likely, unlikely, likelihood, total and group_concat.
 *
 * Every body names pg_catalog's objects in full, so that it means the same
 * whatever the search_path it is inlined under.
 */
#ifndef MONHUB_HUB_SQL_H
#define MONHUB_HUB_SQL_H

#include <string>

#include "pg_connection.h"

namespace monhub::pg {

// The schema of the hub's SQL, and the search_path of a query connection.
constexpr const char *kHubSqlSchema = "monhub_sql";
constexpr const char *kQuerySearchPath = "monhub_sql, pg_catalog";

// Makes or brings up to date the schema monhub_sql on conn's database and
// lets queryRole use it.  Runs in the caller's transaction, if any; throws
// Error.
void installHubSql(Connection &conn, const std::string &queryRole);

} // namespace monhub::pg

#endif
