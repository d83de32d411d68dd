// The hub's SQL on PostgreSQL (monhub_sql): LIKE with '*' matches what the
// SQLite hub's LIKE matches, the plan still uses an index for a literal
// prefix, and SQLite's functions that PostgreSQL lacks give SQLite's
// results.
#include <gtest/gtest.h>

#include "hub_sql.h"
#include "like_function.h"
#include "pg_connection.h"
#include "postgres_cluster.h"

namespace monhub::pg {
namespace {

// Checks the SQL layer that the hub installs in PostgreSQL against the behaviour of SQLite. Each
// test starts with a scratch database, where SetUp installs the layer and then sets the session's
// search path, so that plain names and operators such as LIKE resolve as they do for the hub's
// queries. LIKE is compared with hubLikeMatches as the reference, the other functions with results
// written out by hand.
class HubSql : public ::testing::Test {
protected:
  void SetUp() override {
    installHubSql(conn, "public");
    conn.exec((std::string("SET search_path = ") + kQuerySearchPath).c_str());
  }

  // The first cell of sql's only row, "NULL" for NULL.
  std::string cell(const std::string &sql) {
    Result result = conn.exec(sql.c_str());
    EXPECT_EQ(result.rows(), 1) << sql;
    // EXPECT_EQ records a failure but goes on, so this return keeps the code below from reading a
    // cell of an empty result.
    if (result.rows() != 1)
      return {};
    return result.isNull(0, 0) ? "NULL" : std::string(result.text(0, 0));
  }

  // Must stay above conn: members are built in order of declaration and destroyed in reverse, so
  // the database exists before the connection opens and outlives it.
  pgtest::ScratchDatabase database;
  Connection conn = Connection::open(database.connectionString());
};

TEST_F(HubSql, LikeMatchesAsTheSqliteHubsLike) {
  // Every value meets every pattern, 13 times 18 pairs. Some values differ in one trait only: a%b
  // and aZZb tell a literal percent sign from a wildcard, and the two spellings of h\xc3\xb4te
  // show whether case folding stops at ASCII.
  const char *const values[] = {
      "lnxdb01:PV", "LNXDB01:pv",  "a%b",         "aZZb",
      "db_host",    "dbXhost",     "a\\b",        "a*b",
      "",           "h\xc3\xb4te", "H\xc3\x94TE", "tcp:10.0.0.5:7341<NM>host5</NM>",
      "o'neil",
  };
  const char *const patterns[] = {
      "*",
      "",
      "lnx*",
      "*DB0*",
      "a%b",
      "*_*",
      "db_host",
      "a\\b",
      "a\\*",
      "a*b",
      "*b",
      "a**b",
      "h\xc3\xb4te",
      "*<NM>host5</NM>*",
      "*<nm>HOST5</nm>*",
      "o'*",
      "%",
      "_",
  };
  for (const char *value : values) {
    for (const char *pattern : patterns) {
      SCOPED_TRACE(std::string(value) + " LIKE " + pattern);
      // NOT LIKE is an operator of its own in PostgreSQL, so it is checked beside LIKE. The casts
      // give the parameters a definite type, by which the operator is chosen.
      Result result = conn.exec("SELECT $1::text LIKE $2::text, $1::text NOT LIKE $2::text",
                                Params().text(value).text(pattern));
      const bool expected = hubLikeMatches(pattern, value);
      EXPECT_EQ(result.text(0, 0), expected ? "t" : "f");
      EXPECT_EQ(result.text(0, 1), expected ? "f" : "t");
    }
  }
  EXPECT_EQ(cell("SELECT like('A*', 'abc'), like('a%', 'abc')"), "t");
  // The function form takes the pattern first. The percent sign is an ordinary character here, so
  // 'a%' does not match 'abc'.
  EXPECT_EQ(cell("SELECT like('a%', 'abc')"), "f");
  EXPECT_EQ(cell("SELECT NULL LIKE '*'"), "NULL");
  EXPECT_EQ(cell("SELECT 'x' LIKE NULL"), "NULL");
}

TEST_F(HubSql, ALiteralPrefixStillUsesAnIndex) {
  conn.exec("CREATE TABLE public.nodes(node text COLLATE \"C\" PRIMARY KEY)");
  // With this many rows a full scan costs more than an index lookup; on a small table the planner
  // could rightly ignore the index.
  conn.exec("INSERT INTO public.nodes SELECT 'node' || g FROM generate_series(1, 20000) g");
  // Matching ignores ASCII case, so the index has to hold the folded text; the primary key holds
  // node as it was written.
  conn.exec("CREATE INDEX nodes_folded ON public.nodes (monhub_sql.ascii_lower(node))");
  conn.exec("ANALYZE public.nodes");
  Result plan = conn.exec("EXPLAIN SELECT node FROM public.nodes WHERE node LIKE 'node12*'");
  std::string text;
  for (int row = 0; row < plan.rows(); ++row)
    text += std::string(plan.text(row, 0)) + "\n";
  EXPECT_NE(text.find("Index"), std::string::npos) << text;
  // The star also matches nothing, so the count is node12 itself, 10 names from node120, 100 from
  // node1200 and 1000 from node12000: 1111.
  EXPECT_EQ(cell("SELECT count(*) FROM public.nodes WHERE node LIKE 'NODE12*'"), "1111");
}

TEST_F(HubSql, SqlitesFunctionsGiveSqlitesResults) {
  // Several cases differ from what PostgreSQL does by itself: its round of the double 0.5 normally
  // gives 0, the even neighbour, where SQLite gives 1. total yields 0 when all its input is NULL,
  // while group_concat yields NULL.
  const struct {
    const char *sql;
    const char *expected;
  } cases[] = {
      {"SELECT instr('tcp:1<NM>h</NM>', '<NM>')", "6"},
      {"SELECT instr('abc', 'z')", "0"},
      {"SELECT ifnull(NULL, 'z')", "z"},
      {"SELECT ifnull('a', 'z')", "a"},
      {"SELECT iif(1 = 1, 'y', 'n')", "y"},
      {"SELECT iif(1 = 2, 'y', 'n')", "n"},
      {"SELECT typeof(1)", "integer"},
      {"SELECT typeof('x')", "text"},
      {"SELECT typeof(1.5)", "real"},
      {"SELECT likely(3)", "3"},
      {"SELECT unlikely('u')", "u"},
      {"SELECT likelihood(4, 0.5)", "4"},
      {"SELECT lower('\xc3\x94Q')", "\xc3\x94q"},
      {"SELECT upper('\xc3\xb4z')", "\xc3\xb4"
                                    "Z"},
      {"SELECT round(2.5)", "3"},
      {"SELECT round(0.5::double precision)", "1"},
      {"SELECT round(2.345, 2)", "2.35"},
      {"SELECT pg_typeof(round(2))::text", "double precision"},
      {"SELECT total(x) FROM (VALUES (1), (NULL), (2)) v(x)", "3"},
      {"SELECT total(x) FROM (VALUES (NULL::int)) v(x)", "0"},
      {"SELECT group_concat(y) FROM (VALUES ('a'), (NULL), ('b')) v(y)", "a,b"},
      {"SELECT group_concat(y, '-') FROM (VALUES ('a'), ('b'), ('c')) v(y)", "a-b-c"},
      {"SELECT group_concat(y) FROM (VALUES (NULL::text)) v(y)", "NULL"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(cell(c.sql), c.expected);
  }
}

TEST_F(HubSql, InstallsAgainOverItself) {
  // SetUp has installed the layer once already, so these are the second and third runs over
  // existing objects.
  installHubSql(conn, "public");
  installHubSql(conn, "public");
  EXPECT_EQ(cell("SELECT 'ab' LIKE 'a*'"), "t");
}

} // namespace
} // namespace monhub::pg
