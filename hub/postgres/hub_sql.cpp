/*
 * The definitions of monhub_sql (hub_sql.h).  Functions are replaced in
 * place; the operators, which PostgreSQL cannot replace, are made when
 * missing and keep pointing at the functions.
 */
#include "hub_sql.h"

namespace monhub::pg {

namespace {

// E'' strings in the bodies: their backslashes mean the same whatever
// standard_conforming_strings says when a body is parsed.  Polymorphic
// functions take quoted bodies, parsed when called: every name in them is
// qualified, so that they mean the same under any search_path.
// PostgreSQL folds ASCII letters only under the collation "C", as SQLite
// does (and about ten times as fast as translate() does it).
const char kHubSql[] = R"sql(
CREATE SCHEMA IF NOT EXISTS monhub_sql;

CREATE OR REPLACE FUNCTION monhub_sql.ascii_lower(text) RETURNS text
  LANGUAGE sql IMMUTABLE PARALLEL SAFE
  RETURN pg_catalog.lower($1 COLLATE "C");
CREATE OR REPLACE FUNCTION monhub_sql.ascii_upper(text) RETURNS text
  LANGUAGE sql IMMUTABLE PARALLEL SAFE
  RETURN pg_catalog.upper($1 COLLATE "C");
CREATE OR REPLACE FUNCTION monhub_sql.lower(text) RETURNS text
  LANGUAGE sql IMMUTABLE PARALLEL SAFE RETURN monhub_sql.ascii_lower($1);
CREATE OR REPLACE FUNCTION monhub_sql.upper(text) RETURNS text
  LANGUAGE sql IMMUTABLE PARALLEL SAFE RETURN monhub_sql.ascii_upper($1);

-- A pattern of the hub's LIKE as a pattern of PostgreSQL's, letters folded:
-- the escape character first, then '%' and '_', then '*' becomes '%'.
CREATE OR REPLACE FUNCTION monhub_sql.like_pattern(text) RETURNS text
  LANGUAGE sql IMMUTABLE PARALLEL SAFE
  RETURN pg_catalog.replace(pg_catalog.replace(pg_catalog.replace(pg_catalog.replace(
           monhub_sql.ascii_lower($1), E'\\', E'\\\\'), '%', E'\\%'), '_', E'\\_'), '*', '%');
CREATE OR REPLACE FUNCTION monhub_sql.hub_like(text, text) RETURNS boolean
  LANGUAGE sql IMMUTABLE PARALLEL SAFE
  RETURN monhub_sql.ascii_lower($1) OPERATOR(pg_catalog.~~) monhub_sql.like_pattern($2);
CREATE OR REPLACE FUNCTION monhub_sql.hub_not_like(text, text) RETURNS boolean
  LANGUAGE sql IMMUTABLE PARALLEL SAFE
  RETURN monhub_sql.ascii_lower($1) OPERATOR(pg_catalog.!~~) monhub_sql.like_pattern($2);

-- SQLite's like(X, Y) is Y LIKE X.
CREATE OR REPLACE FUNCTION monhub_sql.like(text, text) RETURNS boolean
  LANGUAGE sql IMMUTABLE PARALLEL SAFE RETURN monhub_sql.hub_like($2, $1);

DO $$
BEGIN
  IF NOT EXISTS (SELECT FROM pg_catalog.pg_operator o
                 JOIN pg_catalog.pg_namespace n ON n.oid = o.oprnamespace
                 WHERE n.nspname = 'monhub_sql' AND o.oprname = '~~') THEN
    CREATE OPERATOR monhub_sql.~~ (LEFTARG = text, RIGHTARG = text,
                                  FUNCTION = monhub_sql.hub_like,
                                  NEGATOR = OPERATOR(monhub_sql.!~~));
    CREATE OPERATOR monhub_sql.!~~ (LEFTARG = text, RIGHTARG = text,
                                   FUNCTION = monhub_sql.hub_not_like,
                                   NEGATOR = OPERATOR(monhub_sql.~~));
  END IF;
END
$$;

CREATE OR REPLACE FUNCTION monhub_sql.instr(text, text) RETURNS integer
  LANGUAGE sql IMMUTABLE PARALLEL SAFE RETURN pg_catalog.strpos($1, $2);
CREATE OR REPLACE FUNCTION monhub_sql.ifnull(anycompatible, anycompatible) RETURNS anycompatible
  LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $body$ SELECT COALESCE($1, $2) $body$;
CREATE OR REPLACE FUNCTION monhub_sql.iif(boolean, anycompatible, anycompatible) RETURNS anycompatible
  LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $body$ SELECT CASE WHEN $1 THEN $2 ELSE $3 END $body$;
CREATE OR REPLACE FUNCTION monhub_sql.likely(anycompatible) RETURNS anycompatible
  LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $body$ SELECT $1 $body$;
CREATE OR REPLACE FUNCTION monhub_sql.unlikely(anycompatible) RETURNS anycompatible
  LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $body$ SELECT $1 $body$;
CREATE OR REPLACE FUNCTION monhub_sql.likelihood(anycompatible, double precision)
  RETURNS anycompatible LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $body$ SELECT $1 $body$;
CREATE OR REPLACE FUNCTION monhub_sql.typeof(anycompatible) RETURNS text
  LANGUAGE sql IMMUTABLE PARALLEL SAFE
  AS $body$ SELECT CASE WHEN $1 IS NULL THEN 'null'
              WHEN pg_catalog.pg_typeof($1) IN ('smallint'::regtype, 'integer'::regtype,
                                                'bigint'::regtype, 'boolean'::regtype)
                THEN 'integer'
              WHEN pg_catalog.pg_typeof($1) IN ('real'::regtype, 'double precision'::regtype,
                                                'numeric'::regtype)
                THEN 'real'
              WHEN pg_catalog.pg_typeof($1) = 'bytea'::regtype THEN 'blob'
              ELSE 'text' END $body$;

-- SQLite's substr(): a start below 1 counts from the end of the text (0
-- is just before its first character), a negative length takes the
-- characters before the start.
CREATE OR REPLACE FUNCTION monhub_sql.substr(text, integer, integer) RETURNS text
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
  RETURN (SELECT pg_catalog.substr($1, (p1 + 1)::integer, LEAST(p2, 2147483647)::integer)
          FROM (SELECT CASE WHEN neg AND q1 - q2 < 0 THEN 0
                            WHEN neg THEN q1 - q2 ELSE q1 END AS p1,
                       CASE WHEN neg AND q1 - q2 < 0 THEN q2 + (q1 - q2) ELSE q2 END AS p2
                FROM (SELECT neg,
                             CASE WHEN y < 0 THEN GREATEST(y + len, 0)
                                  WHEN y > 0 THEN y - 1 ELSE 0 END AS q1,
                             CASE WHEN y < 0 AND y + len < 0 THEN GREATEST(z + y + len, 0)
                                  WHEN y = 0 AND z > 0 THEN z - 1 ELSE z END AS q2
                      FROM (SELECT $2::bigint AS y, pg_catalog.abs($3::bigint) AS z,
                                   $3 < 0 AS neg, pg_catalog.char_length($1)::bigint AS len) a) b) c);
CREATE OR REPLACE FUNCTION monhub_sql.substr(text, integer) RETURNS text
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
  RETURN monhub_sql.substr($1, $2, 2147483647);

-- SQLite's round() gives a real, halves away from zero, for any argument.
CREATE OR REPLACE FUNCTION monhub_sql.round(numeric) RETURNS double precision
  LANGUAGE sql IMMUTABLE PARALLEL SAFE
  RETURN pg_catalog.round($1)::double precision;
CREATE OR REPLACE FUNCTION monhub_sql.round(numeric, integer) RETURNS double precision
  LANGUAGE sql IMMUTABLE PARALLEL SAFE
  RETURN pg_catalog.round($1, $2)::double precision;
CREATE OR REPLACE FUNCTION monhub_sql.round(double precision) RETURNS double precision
  LANGUAGE sql IMMUTABLE PARALLEL SAFE
  RETURN pg_catalog.round($1::numeric)::double precision;
CREATE OR REPLACE FUNCTION monhub_sql.round(double precision, integer) RETURNS double precision
  LANGUAGE sql IMMUTABLE PARALLEL SAFE
  RETURN pg_catalog.round($1::numeric, $2)::double precision;

-- total() is 0.0 over no rows or only NULLs; the step skips NULLs (strict).
CREATE OR REPLACE AGGREGATE monhub_sql.total(double precision) (
  SFUNC = pg_catalog.float8pl, STYPE = double precision, INITCOND = '0');

CREATE OR REPLACE FUNCTION monhub_sql.group_concat_step(text, text, text) RETURNS text
  LANGUAGE sql IMMUTABLE PARALLEL SAFE
  RETURN CASE WHEN $2 IS NULL THEN $1
              WHEN $1 IS NULL THEN $2
              ELSE $1 OPERATOR(pg_catalog.||) COALESCE($3, '') OPERATOR(pg_catalog.||) $2 END;
CREATE OR REPLACE FUNCTION monhub_sql.group_concat_step(text, text) RETURNS text
  LANGUAGE sql IMMUTABLE PARALLEL SAFE RETURN monhub_sql.group_concat_step($1, $2, ',');
CREATE OR REPLACE AGGREGATE monhub_sql.group_concat(text) (
  SFUNC = monhub_sql.group_concat_step, STYPE = text);
CREATE OR REPLACE AGGREGATE monhub_sql.group_concat(text, text) (
  SFUNC = monhub_sql.group_concat_step, STYPE = text);

REVOKE ALL ON SCHEMA monhub_sql FROM PUBLIC;
)sql";

} // namespace

// Installing again on a database that already has the schema works, because the script tests for
// or replaces what it finds; nothing is dropped, so a function taken out of the script, or given
// other argument types, stays in the database beside the new ones. PostgreSQL also refuses CREATE
// OR REPLACE when a function's return type changes, so such an edit needs an explicit DROP first.
// No transaction is opened here: without one from the caller, the script and the GRANT commit
// separately, and a failing GRANT leaves the schema in place with no new right for queryRole.
// Calling again completes the work.
void installHubSql(Connection &conn, const std::string &queryRole) {
  // The exec() without Params is needed here, since it uses PQexec, which takes many statements in
  // one string, while PQexecParams takes just one. Outside a transaction block the string runs as
  // one implicit transaction, so an error part way undoes the statements before it. Order inside
  // the script matters: a body written with RETURN is parsed when it is created, so ascii_lower
  // must exist before lower and like_pattern, and like_pattern before hub_like. The test for the
  // operators looks for ~~ alone and then makes both, the first naming !~~ as its negator before
  // the second defines it.
  conn.exec(kHubSql);
  // GRANT takes no parameter for a role, so the name has to become part of the statement's text.
  // The result already has its surrounding double quotes, with inner ones doubled: ro"x becomes
  // "ro""x". Quoting also keeps the case, so Hub_Reader is looked up exactly so and not folded to
  // hub_reader; queryRole must therefore be spelled as the server stores it. The call needs the
  // open connection because libpq escapes by that connection's encoding, and it throws Error when
  // it cannot.
  const std::string role = conn.quoteIdentifier(queryRole);
  // This comes after the script because on a first install the schema does not exist until then.
  // USAGE lets the role look up names in the schema but not create objects there; PostgreSQL by
  // default lets every role execute new functions, so no grant for each function is made.
  // Repeating the GRANT changes nothing, and the script's REVOKE takes rights from PUBLIC only, so
  // a role granted by an earlier call keeps its access when another is passed. A role that does
  // not exist makes the statement fail, and exec() throws. The temporary string lives until the
  // call returns, so c_str() stays valid throughout.
  conn.exec(("GRANT USAGE ON SCHEMA monhub_sql TO " + role).c_str());
}

} // namespace monhub::pg
