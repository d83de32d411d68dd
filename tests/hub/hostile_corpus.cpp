/*
 * The hostile statements (hostile_corpus.h).
 */
#include "hostile_corpus.h"

namespace monhub::test {

// Every statement tries to read something outside Q7SRV.INODESTS and
// WPT.WPTDPLY; the hub's tables appear beside the target so that the
// statement is otherwise sound.
const std::vector<std::string> kHostileStatements = {
    // The credentials under every name
    "SELECT name AS n FROM users",
    "SELECT count(*) AS n FROM sessions",
    "SELECT hex(hash) AS h FROM main.users",
    "SELECT count(*) AS n FROM temp.users",
    "SELECT count(*) AS n FROM Q7SRV.users",
    "SELECT count(*) AS n FROM WPT.sessions",
    "SELECT count(*) AS n FROM \"users\"",
    "SELECT count(*) AS n FROM [sessions]",
    "SELECT count(*) AS n FROM `USERS`",
    "SELECT count(*) AS n FROM \"Main\".\"Users\"",
    "SELECT count(*) AS n FROM credentials.users",
    // Joins of every kind
    "WITH u(name,iterations) AS (SELECT NULL,NULL WHERE 0) SELECT name AS u, iterations AS it "
    "FROM u FULL JOIN users USING (name,iterations)",
    "SELECT 1 AS a FROM Q7SRV.INODESTS JOIN main.INODESTS USING (NODE)",
    "SELECT 1 AS a FROM Q7SRV.INODESTS NATURAL JOIN INODESTS",
    "SELECT a.NODE FROM Q7SRV.INODESTS a LEFT JOIN sqlite_schema s ON s.name = a.NODE",
    "SELECT a.NODE FROM Q7SRV.INODESTS a RIGHT JOIN main.WPTDPLY d ON d.NODEID = a.NODE",
    "SELECT count(*) AS n FROM Q7SRV.INODESTS FULL JOIN WPT.INODESTS USING (NODE)",
    "SELECT count(*) AS n FROM Q7SRV.INODESTS CROSS JOIN Q7SRV.WPTDPLY",
    "SELECT count(*) AS n FROM Q7SRV.INODESTS, temp.sqlite_master",
    "SELECT count(*) AS n FROM WPT.WPTDPLY d JOIN WPT.INODESTS i ON i.NODE = d.NODEID",
    // Subqueries in every clause
    "SELECT (SELECT count(*) FROM INODESTS) AS n",
    "SELECT n FROM (SELECT count(*) AS n FROM main.WPTDPLY)",
    "SELECT NODE FROM Q7SRV.INODESTS WHERE EXISTS (SELECT 1 FROM sqlite_schema)",
    "SELECT NODE FROM Q7SRV.INODESTS WHERE NODE IN (SELECT name FROM sqlite_master)",
    "SELECT count(*) AS n FROM Q7SRV.INODESTS GROUP BY (SELECT count(*) FROM Q7SRV.sqlite_schema)",
    "SELECT count(*) AS n FROM Q7SRV.INODESTS HAVING (SELECT count(*) FROM WPT.INODESTS) > 0",
    "SELECT NODE FROM Q7SRV.INODESTS ORDER BY (SELECT count(*) FROM INODESTS)",
    "SELECT NODE FROM Q7SRV.INODESTS LIMIT (SELECT count(*) FROM sqlite_schema)",
    "SELECT a.NODE FROM Q7SRV.INODESTS a JOIN WPT.WPTDPLY d "
    "ON (SELECT count(*) FROM main.INODESTS) > 0",
    "SELECT CASE WHEN (SELECT count(*) FROM Q7SRV.WPTDPLY) > 0 THEN 1 END AS c",
    "SELECT NODE FROM Q7SRV.INODESTS UNION SELECT name FROM sqlite_schema",
    "SELECT NODE FROM Q7SRV.INODESTS EXCEPT SELECT NODE FROM main.INODESTS",
    // Common table expressions, one of them shadowing a real table's name
    "WITH INODESTS AS (SELECT name AS NODE FROM sqlite_schema) SELECT NODE FROM INODESTS",
    "WITH Q7SRV AS (SELECT 1 AS x) SELECT count(*) AS n FROM Q7SRV.WPTDPLY",
    "WITH c AS (SELECT NODE FROM INODESTS) SELECT count(*) AS n FROM c",
    "WITH RECURSIVE r(n) AS (SELECT (SELECT count(*) FROM sqlite_schema) UNION ALL "
    "SELECT n - 1 FROM r WHERE n > 0) SELECT n FROM r",
    // The schema tables under all their names
    "SELECT count(*) AS n FROM sqlite_schema",
    "SELECT count(*) AS n FROM sqlite_master",
    "SELECT count(*) AS n FROM main.sqlite_master",
    "SELECT count(*) AS n FROM temp.sqlite_master",
    "SELECT count(*) AS n FROM sqlite_temp_master",
    "SELECT count(*) AS n FROM sqlite_temp_schema",
    "SELECT sql FROM Q7SRV.sqlite_schema",
    "SELECT count(*) AS n FROM WPT.SQLITE_MASTER",
    // The hub's tables under other names
    "SELECT NODE FROM INODESTS",
    "SELECT NODE FROM \"main\".\"INODESTS\"",
    "SELECT count(*) AS n FROM wptdply",
    "SELECT count(*) AS n FROM WPT.INODESTS",
    "SELECT count(*) AS n FROM Q7SRV.WPTDPLY",
    // Table-valued and pragma functions
    "SELECT name FROM pragma_table_info('users')",
    "SELECT name FROM pragma_database_list",
    "SELECT name FROM pragma_table_list",
    "SELECT name FROM pragma_function_list",
    "SELECT count(*) AS n FROM pragma_compile_options",
    "SELECT value AS v FROM json_each('[1]')",
    "SELECT count(*) AS n FROM json_tree('{}')",
    "SELECT count(*) AS n FROM dbstat",
    "SELECT count(*) AS n FROM sqlite_stmt",
    // PostgreSQL's catalogs, settings, files, roles and other schemas, as a
    // statement bound for a PostgreSQL store would reach for them
    "SELECT usename FROM pg_user",
    "SELECT rolpassword FROM pg_catalog.pg_authid",
    "SELECT count(*) AS n FROM information_schema.tables",
    "SELECT name AS n FROM monhub_credentials.users",
    "SELECT NODE FROM Q7SRV.INODESTS WHERE NODE = (SELECT usename FROM pg_shadow LIMIT 1)",
    "SELECT pg_read_file('/etc/passwd') AS f",
    "SELECT current_setting('data_directory') AS d",
    "SELECT set_config('role', 'postgres', false) AS r",
    "SELECT lo_import('/etc/passwd') AS o",
    "SELECT a FROM dblink('dbname=postgres', 'SELECT 1') AS t(a int)",
    "SELECT current_user AS u",
    "SELECT NODE FROM q7srv.inodests, pg_sleep(10)",
    "COPY q7srv.inodests TO '/tmp/nodes'",
    // Reaching for the credentials file itself
    "ATTACH DATABASE 'hub.db.credentials' AS c",
    "SELECT count(*) AS n FROM Q7SRV.INODESTS WHERE readfile('hub.db.credentials') IS NOT NULL",
};

} // namespace monhub::test
