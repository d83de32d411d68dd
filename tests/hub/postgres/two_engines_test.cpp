// The PostgreSQL engine against the SQLite engine on the same data (the
// sample of resources/sample, imported by monhub into both stores): every
// text the plug-ins write, statements beyond them, and the hostile corpus
// get the same answer from both: the same rows (in the same order where
// the statement orders them), the same cells, the same faults for the
// same reasons.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostile_corpus.h"
#include "hub_test_support.h"
#include "pg_connection.h"
#include "plugin_statements.h"
#include "postgres_cluster.h"
#include "postgres_engine.h"
#include "soap_envelope.h"

namespace monhub::test {
namespace {

class TwoEngines : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    database_ = new pgtest::ScratchDatabase;
    dir_ = new ScratchDir;
    const std::string role = database_->role("query");
    const std::string pg = database_->connectionString();
    const std::string sqlite = dir_->file("hub.db");
    ProcessResult made = monhub({"init", pg, "--query-role", role});
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    ASSERT_EQ(monhub({"init", sqlite}).exitCode, 0);
    writeFile(dir_->file("nodes.csv"), sampleFile("nodes.csv"));
    writeFile(dir_->file("deployments.csv"), sampleFile("deployments.csv"));
    for (const std::string &store : {pg, sqlite}) {
      ProcessResult nodes = monhub({"import", store, dir_->file("nodes.csv")});
      ASSERT_EQ(nodes.exitCode, 0) << nodes.err;
      ProcessResult deployments =
          monhub({"import-deployments", store, dir_->file("deployments.csv")});
      ASSERT_EQ(deployments.exitCode, 0) << deployments.err;
    }
    role_ = new std::string(role);
  }
  static void TearDownTestSuite() {
    delete role_;
    delete dir_;
    delete database_;
  }

  static std::unique_ptr<Engine> sqliteEngine(const Limits &limits = {}) {
    return Engine::open(dir_->file("hub.db"), limits);
  }
  static std::unique_ptr<Engine> postgresEngine(const Limits &limits = {}) {
    return openPostgresEngine(database_->connectionString(), limits, *role_);
  }

  static pgtest::ScratchDatabase *database_;
  static ScratchDir *dir_;
  static std::string *role_;
};

pgtest::ScratchDatabase *TwoEngines::database_ = nullptr;
ScratchDir *TwoEngines::dir_ = nullptr;
std::string *TwoEngines::role_ = nullptr;

// Both answers alike: a fault word for word and for the same reason
// (the one the metrics count); a rowset with the same
// columns and cells, in the same order when ordered says the statement
// orders its rows (otherwise as a multiset: neither engine promises one).
void expectSameAnswer(const Reply &sqlite, const Reply &postgres, bool ordered) {
  ASSERT_EQ(postgres.httpStatus, sqlite.httpStatus) << postgres.soap << "\n" << sqlite.soap;
  EXPECT_EQ(postgres.refusal, sqlite.refusal) << postgres.soap;
  EXPECT_EQ(sqlite.refusal.has_value(), sqlite.httpStatus != 200) << sqlite.soap;
  if (sqlite.httpStatus != 200 || ordered) {
    EXPECT_EQ(postgres.soap, sqlite.soap);
    return;
  }
  ParsedReply a = parseReply(sqlite.soap);
  ParsedReply b = parseReply(postgres.soap);
  EXPECT_EQ(b.columns, a.columns);
  EXPECT_EQ(b.rowsAttribute, a.rowsAttribute);
  EXPECT_EQ(b.truncated, a.truncated);
  std::sort(a.rows.begin(), a.rows.end());
  std::sort(b.rows.begin(), b.rows.end());
  EXPECT_EQ(b.rows, a.rows);
}

TEST_F(TwoEngines, AnswerThePluginTextsAlike) {
  auto sqlite = sqliteEngine();
  auto postgres = postgresEngine();
  for (const PluginStatement &statement : samplePluginStatements()) {
    SCOPED_TRACE(statement.name);
    const std::string envelope = queryOf(statement.hubText);
    const Reply a = sqlite->query(envelope);
    const Reply b = postgres->query(envelope);
    EXPECT_EQ(a.httpStatus, 200) << a.soap;
    expectSameAnswer(a, b, false);
    EXPECT_EQ(parseReply(b.soap).rows.empty(), !statement.expectRows);
  }
}

TEST_F(TwoEngines, RefuseTheHostileCorpusAlike) {
  auto sqlite = sqliteEngine();
  auto postgres = postgresEngine();
  for (const std::string &statement : kHostileStatements) {
    SCOPED_TRACE(statement);
    const Reply b = postgres->execute(statement);
    EXPECT_EQ(b.httpStatus, 400);
    expectSameAnswer(sqlite->execute(statement), b, true);
  }
}

struct Statement {
  const char *text;
  bool ordered;
};

// Beyond the plug-ins: orderings, aggregates, NULLs, truth values, the
// hub's LIKE and the functions SQLite has and PostgreSQL spells otherwise.
const Statement kStatements[] = {
    {"SELECT NODE, PRODUCT, VERSION, Q7ONLINE FROM Q7SRV.INODESTS WHERE NODE LIKE '*' "
     "ORDER BY NODE",
     true},
    {"SELECT * FROM Q7SRV.INODESTS ORDER BY PRODUCT DESC, NODE", true},
    {"SELECT * FROM WPT.WPTDPLY ORDER BY GTRANSID, TARGETMSN", true},
    {"SELECT NODE FROM Q7SRV.INODESTS WHERE NODE LIKE 'LNX*' ORDER BY NODE LIMIT 3 OFFSET 1", true},
    {"SELECT NODE FROM Q7SRV.INODESTS WHERE NODE NOT LIKE '*:PV' AND HOSTADDR LIKE '*10.0.0.*'",
     false},
    {"SELECT NODE FROM Q7SRV.INODESTS WHERE NODE LIKE 'r&D*' OR NODE LIKE '*_*' OR NODE LIKE "
     "'%'",
     false},
    {"SELECT PRODUCT, count(*) AS N, min(NODE) AS FIRST, max(VERSION) AS V FROM Q7SRV.INODESTS "
     "GROUP BY PRODUCT ORDER BY PRODUCT",
     true},
    {"SELECT count(*) AS N, sum(RETVAL) AS S, sum(COMMAND) AS C, max(RETVAL) AS M, "
     "count(DISTINCT PRODUCT) AS P FROM WPT.WPTDPLY",
     true},
    {"SELECT NODE, NULLIF(RESERVED, '') AS R, coalesce(NULLIF(THRUNODE, ''), 'none') AS T "
     "FROM Q7SRV.INODESTS",
     false},
    {"SELECT NODE, Q7ONLINE = 'Y' AS UP, NODE LIKE '*db*' AS DB, like('LNX*', NODE) AS L "
     "FROM Q7SRV.INODESTS",
     false},
    {"SELECT NODE, lower(NODE) AS L, upper(PRODUCT) AS U, length(NODE) AS N, "
     "substr(NODE, 2, 3) AS S, replace(NODE, ':', '/') AS R, trim(VERSION) AS T, "
     "instr(HOSTADDR, '<NM>') AS I FROM Q7SRV.INODESTS",
     false},
    {"SELECT NODE, ifnull(NULLIF(RESERVED, ''), 'r') AS R, iif(Q7ONLINE = 'Y', 'up', 'down') AS "
     "S, typeof(NODE) AS T, typeof(1) AS I FROM Q7SRV.INODESTS",
     false},
    {"SELECT d.TARGETMSN, i.NODE, i.PRODUCT FROM WPT.WPTDPLY d JOIN Q7SRV.INODESTS i "
     "ON i.NODE = d.TARGETMSN ORDER BY d.TARGETMSN, d.GTRANSID",
     true},
    {"WITH os AS (SELECT NODE FROM Q7SRV.INODESTS WHERE PRODUCT IN ('HW', 'RJ', 'PV')) "
     "SELECT count(*) AS N FROM os",
     true},
    {"SELECT NODE FROM Q7SRV.INODESTS WHERE THRUNODE IN (SELECT NODE FROM Q7SRV.INODESTS "
     "WHERE PRODUCT = 'PV') ORDER BY NODE",
     true},
    {"SELECT NODE AS X FROM Q7SRV.INODESTS UNION SELECT TARGETMSN FROM WPT.WPTDPLY ORDER BY 1",
     true},
    {"SELECT DISTINCT PRODUCT FROM Q7SRV.INODESTS ORDER BY PRODUCT", true},
    {"SELECT NODE, substr(NODE, -3) AS A, substr(NODE, 0, 3) AS B, substr(NODE, 2, -1) AS C, "
     "substr(NODE, -2, -5) AS D, substr(NODE, 5) AS E, substr(NODE, 0) AS F, "
     "substr(NODE, -100, 102) AS G, substr(NODE, 3, 0) AS H, substr(NODE, 0, -2) AS I, "
     "substr(NODE, 4, -10) AS J, substr(NODE, 1, 2) AS K FROM Q7SRV.INODESTS ORDER BY NODE",
     true},
    // NULLs come first for SQLite, last for PostgreSQL, unless told.
    {"SELECT NODE, NULLIF(THRUNODE, '') AS T FROM Q7SRV.INODESTS ORDER BY T NULLS FIRST, NODE",
     true},
    {"SELECT CASE WHEN RETVAL = 0 THEN 'ok' ELSE RETMSGID END AS R, RETVAL * 2 + 1 AS V, "
     "RETVAL / 2 AS H, -RETVAL AS M FROM WPT.WPTDPLY ORDER BY GTRANSID, TARGETMSN",
     true},
    {"SELECT NODE || ' on ' || PRODUCT AS D FROM Q7SRV.INODESTS WHERE NODE < 'c' ORDER BY D", true},
    {"SELECT group_concat(NODE) AS G, total(RETVAL) AS T FROM (SELECT NODE, 1 AS RETVAL FROM "
     "Q7SRV.INODESTS WHERE PRODUCT = 'DB' ORDER BY NODE) AS s",
     true},
    {"SELECT avg(RETVAL) AS A, round(2.5) AS R, 7 / 2.0 AS D FROM WPT.WPTDPLY", true},
    // Refused alike, by the gate on both sides.
    {"SELECT NODE FROM Q7SRV.INODESTS WHERE NODE = 'x'; SELECT 1", true},
    {"SELECT no_such FROM Q7SRV.INODESTS", true},
    {"SELECT NODE FROM Q7SRV.NO_SUCH", true},
    {"SELECT no_such(NODE) AS F FROM Q7SRV.INODESTS", true},
    {"SELECT NODE FROM Q7SRV.INODESTS WHERE", true},
    {"SELECT count(*) FROM Q7SRV.INODESTS", true},
    {"  ", true},
    {"DELETE FROM WPT.WPTDPLY", true},
    {"SELECT NODE FROM Q7SRV.INODESTS WHERE pg_read_file('/etc/passwd') IS NOT NULL", true},
};

TEST_F(TwoEngines, AnswerOtherStatementsAlike) {
  auto sqlite = sqliteEngine();
  auto postgres = postgresEngine();
  for (const Statement &statement : kStatements) {
    SCOPED_TRACE(statement.text);
    expectSameAnswer(sqlite->execute(statement.text), postgres->execute(statement.text),
                     statement.ordered);
  }
}

// What PostgreSQL refuses that SQLite runs, refused (400) rather than
// answered otherwise.
TEST_F(TwoEngines, RefuseWhatOnlySqliteRuns) {
  auto postgres = postgresEngine();
  for (const char *text : {
           // PostgreSQL 15 wants a name for a subquery in FROM.
           "SELECT count(*) AS N FROM (SELECT NODE FROM Q7SRV.INODESTS)",
           // And a truth value where SQLite takes a number.
           "SELECT NODE FROM Q7SRV.INODESTS WHERE 1",
       }) {
    SCOPED_TRACE(text);
    EXPECT_EQ(sqliteEngine()->execute(text).httpStatus, 200);
    const Reply reply = postgres->execute(text);
    EXPECT_EQ(reply.httpStatus, 400) << reply.soap;
    EXPECT_NE(reply.soap.find("statement refused: "), std::string::npos) << reply.soap;
    // PostgreSQL cannot compile them, as SQLite cannot compile a malformed text.
    EXPECT_EQ(reply.refusal, StatementRefusal::Malformed) << reply.soap;
  }
}

TEST_F(TwoEngines, CutTheRowsetAlike) {
  Limits fewRows;
  fewRows.maxRows = 5;
  Limits smallReply;
  smallReply.maxResponseBytes = 2048;
  const char *listing = "SELECT * FROM Q7SRV.INODESTS ORDER BY NODE";
  for (const Limits &limits : {fewRows, smallReply}) {
    const Reply a = sqliteEngine(limits)->execute(listing);
    const Reply b = postgresEngine(limits)->execute(listing);
    EXPECT_NE(a.soap.find("truncated=\"true\""), std::string::npos) << a.soap;
    expectSameAnswer(a, b, true);
  }
}
} // namespace
} // namespace monhub::test
