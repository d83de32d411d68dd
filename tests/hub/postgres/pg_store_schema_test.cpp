// monhub init on PostgreSQL: the SQLite store's tables under the same
// names, and a query role that may read them and nothing else.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include <sqlite3.h>

#include "hub_test_support.h"
#include "pg_connection.h"
#include "pg_store_layout.h"
#include "postgres_cluster.h"

namespace monhub::test {
namespace {

using pg::Connection;
using pg::Params;

class PgStoreInit : public ::testing::Test {
protected:
  ProcessResult init(const std::string &role) {
    return monhub({"init", database.connectionString(), "--query-role", role});
  }
  bool hasSchema(const char *name) {
    Connection admin = Connection::open(database.connectionString());
    return admin.exec("SELECT FROM pg_namespace WHERE nspname = $1", Params().text(name)).rows() ==
           1;
  }

  pgtest::ScratchDatabase database;
  std::string queryRole = database.role("query");
};

// Column name, its type, NOT NULL, its default: "TEXT NOT NULL ''".
using ColumnList = std::vector<std::string>;
// The column lists of a table's indexes, its key's included.
using IndexSet = std::set<std::string>;

std::string lower(std::string text) {
  for (char &c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

ColumnList sqliteColumns(sqlite3 *db, const std::string &table, IndexSet &indexes) {
  ColumnList columns;
  sqlite3_stmt *stmt = nullptr;
  sqlite3_prepare_v2(db, ("PRAGMA table_info(" + table + ")").c_str(), -1, &stmt, nullptr);
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const auto *def = sqlite3_column_text(stmt, 4);
    const std::string type = lower(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 2)));
    columns.push_back(
        lower(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1))) + " " +
        (type == "integer" ? "bigint" : type) +
        (sqlite3_column_int(stmt, 3) != 0 ? " not null" : "") +
        (def != nullptr ? std::string(" ") + reinterpret_cast<const char *>(def) : ""));
  }
  sqlite3_finalize(stmt);
  sqlite3_prepare_v2(db, ("PRAGMA index_list(" + table + ")").c_str(), -1, &stmt, nullptr);
  std::vector<std::string> names;
  while (sqlite3_step(stmt) == SQLITE_ROW)
    names.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)));
  sqlite3_finalize(stmt);
  for (const std::string &name : names) {
    sqlite3_prepare_v2(db, ("PRAGMA index_info(" + name + ")").c_str(), -1, &stmt, nullptr);
    std::string list;
    while (sqlite3_step(stmt) == SQLITE_ROW)
      list += (list.empty() ? "" : ",") +
              lower(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 2)));
    sqlite3_finalize(stmt);
    indexes.insert(list);
  }
  return columns;
}

ColumnList postgresColumns(Connection &conn, const char *schema, const char *table,
                           IndexSet &indexes) {
  ColumnList columns;
  pg::Result rows =
      conn.exec("SELECT column_name, data_type, is_nullable, "
                "       regexp_replace(coalesce(column_default, ''), '::text$', ''), "
                "       coalesce(collation_name, 'C') "
                "FROM information_schema.columns WHERE table_schema = $1 AND table_name = $2 "
                "ORDER BY ordinal_position",
                Params().text(schema).text(table));
  for (int i = 0; i < rows.rows(); ++i) {
    EXPECT_EQ(rows.text(i, 4), "C") << rows.text(i, 0) << " does not compare bytewise";
    columns.push_back(std::string(rows.text(i, 0)) + " " + std::string(rows.text(i, 1)) +
                      (rows.text(i, 2) == "NO" ? " not null" : "") +
                      (rows.text(i, 3).empty() ? "" : " " + std::string(rows.text(i, 3))));
  }
  pg::Result lists = conn.exec(
      "SELECT string_agg(a.attname, ',' ORDER BY k.n) FROM pg_index i "
      "JOIN pg_class t ON t.oid = i.indrelid JOIN pg_namespace s ON s.oid = t.relnamespace "
      "CROSS JOIN LATERAL unnest(i.indkey) WITH ORDINALITY AS k(attnum, n) "
      "JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = k.attnum "
      "WHERE s.nspname = $1 AND t.relname = $2 GROUP BY i.indexrelid",
      Params().text(schema).text(table));
  for (int i = 0; i < lists.rows(); ++i)
    indexes.insert(std::string(lists.text(i, 0)));
  return columns;
}

TEST_F(PgStoreInit, MakesTheTablesAndIndexesOfTheSqliteStore) {
  ProcessResult made = init(queryRole);
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_NE(made.out.find("client statements run as the role " + queryRole), std::string::npos)
      << made.out;

  ScratchDir dir;
  ASSERT_EQ(monhub({"init", dir.file("hub.db")}).exitCode, 0);
  sqlite3 *sqlite = nullptr;
  ASSERT_EQ(sqlite3_open(dir.file("hub.db").c_str(), &sqlite), SQLITE_OK);
  Connection conn = Connection::open(database.connectionString());
  for (auto [schema, table] : {std::pair{"q7srv", "inodests"}, std::pair{"wpt", "wptdply"}}) {
    SCOPED_TRACE(table);
    IndexSet sqliteIndexes;
    IndexSet postgresIndexes;
    const ColumnList expected = sqliteColumns(sqlite, table, sqliteIndexes);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(postgresColumns(conn, schema, table, postgresIndexes), expected);
    EXPECT_EQ(postgresIndexes, sqliteIndexes);
  }
  sqlite3_close(sqlite);
  EXPECT_EQ(pg::storeLayoutVersion(conn), pg::kStoreLayoutVersion);
  EXPECT_EQ(pg::queryRoleOf(conn), queryRole);
}

struct Refused {
  const char *statement;
  const char *sqlstate;
};

TEST_F(PgStoreInit, TheQueryRoleReadsTheTwoTablesAndNothingElse) {
  ASSERT_EQ(init(queryRole).exitCode, 0);
  Connection query = Connection::open(database.connectionStringAs(queryRole));
  // The plug-ins' unquoted names fold to the tables' names.
  for (const char *allowed :
       {"SELECT count(*) FROM Q7SRV.INODESTS", "SELECT NODE, PRODUCT, Q7ONLINE FROM Q7SRV.INODESTS",
        "SELECT count(*) FROM WPT.WPTDPLY"})
    EXPECT_NO_THROW(query.exec(allowed)) << allowed;
  EXPECT_EQ(query.exec("SHOW transaction_read_only").text(0, 0), "on");

  // Each refused by the role's rights alone, even in a transaction that
  // is not read-only (which only a statement the gate lets by could ask).
  const Refused refused[] = {
      // The credentials, the server's own secrets and files.
      {"SELECT * FROM monhub_credentials.users", "42501"},
      {"SELECT * FROM monhub_credentials.sessions", "42501"},
      {"SELECT * FROM monhub_credentials.query_role", "42501"},
      {"SELECT rolpassword FROM pg_catalog.pg_authid", "42501"},
      {"SELECT pg_read_file('/etc/hostname')", "42501"},
      {"COPY (SELECT 1) TO PROGRAM 'true'", "42501"},
      {"SELECT lo_import('/etc/hostname')", "42501"},
      {"SELECT lo_create(0)", "42501"},
      {"SELECT lo_from_bytea(0, 'x')", "42501"},
      // Writing, and making anything anywhere.
      {"INSERT INTO q7srv.inodests(node, product) VALUES ('n', 'p')", "42501"},
      {"DELETE FROM wpt.wptdply", "42501"},
      {"CREATE TABLE q7srv.x(n int)", "42501"},
      {"CREATE TABLE public.x(n int)", "42501"},
      {"CREATE TEMP TABLE x(n int)", "42501"},
      {"CREATE SCHEMA x", "42501"},
      {"CREATE FUNCTION public.f() RETURNS int LANGUAGE sql AS 'SELECT 1'", "42501"},
      {"CREATE EXTENSION dblink SCHEMA q7srv", "42501"},
  };
  for (const Refused &r : refused) {
    SCOPED_TRACE(r.statement);
    pg::Transaction transaction(query, "BEGIN READ WRITE");
    try {
      query.exec(r.statement);
      ADD_FAILURE() << "the query role ran it";
    } catch (const pg::Error &e) {
      EXPECT_EQ(e.sqlstate(), r.sqlstate) << e.what();
    }
  }
  // And by default its transactions are read-only, whatever its rights.
  try {
    query.exec("SELECT lo_creat(-1)");
    ADD_FAILURE() << "a large object was made";
  } catch (const pg::Error &e) {
    EXPECT_TRUE(e.sqlstate() == pg::kReadOnlyTransaction || e.sqlstate() == "42501") << e.what();
  }
}

TEST_F(PgStoreInit, RefusesASecondInitAndUpgradeFindsItCurrent) {
  ProcessResult notYet = monhub({"upgrade", database.connectionString()});
  EXPECT_EQ(notYet.exitCode, 1);
  EXPECT_NE(notYet.err.find("not a hub store"), std::string::npos) << notYet.err;
  ASSERT_EQ(init(queryRole).exitCode, 0);
  ProcessResult current = monhub({"upgrade", database.connectionString()});
  EXPECT_EQ(current.exitCode, 0) << current.err;
  EXPECT_NE(current.out.find("is current"), std::string::npos) << current.out;
  ProcessResult again = init(queryRole);
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("already holds a hub store"), std::string::npos) << again.err;
}

TEST_F(PgStoreInit, RefusesARoleThatMayDoMoreAndLeavesNothingBehind) {
  const std::string creator = database.role("creator");
  const std::string reader = database.role("reader");
  const std::string superuser = database.role("super");
  {
    Connection admin = Connection::open(database.connectionString());
    admin.exec(("CREATE ROLE " + creator + " LOGIN CREATEDB").c_str());
    admin.exec(("CREATE ROLE " + reader + " LOGIN").c_str());
    admin.exec(("CREATE ROLE " + superuser + " LOGIN SUPERUSER").c_str());
    admin.exec(("GRANT pg_read_server_files TO " + reader).c_str());
  }
  for (const auto &[role, why] :
       {std::pair{creator, "may create databases"},
        std::pair{reader, "member of pg_read_server_files"}, std::pair{superuser, "a superuser"},
        std::pair{std::string("postgres"), "the role of this connection"}}) {
    SCOPED_TRACE(role);
    ProcessResult refused = init(role);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find(why), std::string::npos) << refused.err;
    EXPECT_FALSE(hasSchema("q7srv"));
    EXPECT_FALSE(hasSchema("monhub_credentials"));
  }
}

TEST_F(PgStoreInit, RefusesAPasswordOnTheCommandLineAndABadRoleName) {
  ProcessResult withPassword =
      monhub({"init", database.connectionString() + " password=s3cret", "--query-role", queryRole});
  EXPECT_EQ(withPassword.exitCode, 2);
  EXPECT_NE(withPassword.err.find("PGPASSFILE"), std::string::npos) << withPassword.err;
  EXPECT_EQ(withPassword.err.find("s3cret"), std::string::npos) << withPassword.err;
  for (const char *role : {"Monhub", "x; DROP ROLE postgres", "pg_monitor", "1a", ""}) {
    SCOPED_TRACE(role);
    EXPECT_EQ(init(role).exitCode, 2);
  }
  EXPECT_FALSE(hasSchema("q7srv"));
  ScratchDir dir;
  EXPECT_EQ(monhub({"init", dir.file("hub.db"), "--query-role", "x"}).exitCode, 2);
}

} // namespace
} // namespace monhub::test
