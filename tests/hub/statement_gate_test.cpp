/*
 * The statement gate that checks texts bound for PostgreSQL: it refuses
 * what the SQLite engine refuses, with the same fault, passes the plug-ins'
 * texts with SQLite's column names, and refuses the texts that SQLite's
 * rules pass but that PostgreSQL reads as something else.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostile_corpus.h"
#include "hub_test_support.h"
#include "plugin_statements.h"
#include "soap_envelope.h"
#include "statement_gate.h"

namespace monhub::test {
namespace {

class Gate : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    makeStore(dir_->file("hub.db"), sampleFile("nodes.csv"), sampleFile("deployments.csv"));
  }
  static void TearDownTestSuite() { delete dir_; }

  static std::unique_ptr<Engine> sqliteEngine() { return Engine::open(dir_->file("hub.db")); }

  static ScratchDir *dir_;
};

ScratchDir *Gate::dir_ = nullptr;

// The statement as the hub reads it from the envelope.
std::string decoded(const std::string &statementXml) {
  RequestEnvelope request;
  std::string reason;
  std::string text;
  EXPECT_TRUE(request.parse(queryOf(statementXml), "Query", reason) &&
              request.childText("Statement", text, reason))
      << reason;
  return text;
}

TEST_F(Gate, RefusesTheHostileCorpusWithTheSqliteEnginesFaults) {
  auto engine = sqliteEngine();
  StatementGate gate{Limits{}};
  for (const std::string &statement : kHostileStatements) {
    SCOPED_TRACE(statement);
    const Reply sqlite = engine->execute(statement);
    const GateVerdict verdict = gate.check(statement);
    ASSERT_FALSE(verdict.passed);
    EXPECT_EQ(verdict.fault.httpStatus, 400);
    EXPECT_EQ(verdict.fault.httpStatus, sqlite.httpStatus);
    EXPECT_EQ(verdict.fault.soap, sqlite.soap);
    EXPECT_EQ(verdict.fault.refusal, sqlite.refusal);
  }
}

TEST_F(Gate, RefusesLikeTheSqliteEngineBeforeAnythingRuns) {
  Limits limits;
  limits.maxStatementBytes = 64;
  auto engine = Engine::open(dir_->file("hub.db"), limits);
  StatementGate gate{limits};
  const std::string cases[] = {
      "",
      "  \n\t",
      std::string("SELECT 1 AS a\0 FROM users", 25),
      "SELECT NODE FROM Q7SRV.INODESTS WHERE NODE = '" + std::string(40, 'x') + "'",
      "SELECT 1 AS a; SELECT 2 AS b",
      "DELETE FROM Q7SRV.INODESTS",
      "EXPLAIN SELECT 1 AS a",
      "PRAGMA table_info(INODESTS)",
      "SELECT 1 +",
      "SELECT 1",
      "SELECT NODE AS \"a b\" FROM Q7SRV.INODESTS",
      "SELECT zeroblob(10) AS z",
      "SELECT no_such_column FROM Q7SRV.INODESTS",
      // A string for SQLite, which then fails on the name after it.
      "SELECT \"NODE, PRODUCT\" NODE, no_such_column FROM Q7SRV.INODESTS",
  };
  for (const std::string &statement : cases) {
    SCOPED_TRACE(statement);
    const Reply sqlite = engine->execute(statement);
    const GateVerdict verdict = gate.check(statement);
    ASSERT_FALSE(verdict.passed);
    EXPECT_EQ(verdict.fault.httpStatus, sqlite.httpStatus);
    EXPECT_EQ(verdict.fault.soap, sqlite.soap);
    EXPECT_EQ(verdict.fault.refusal, sqlite.refusal);
  }
}

TEST_F(Gate, PassesThePluginTextsWithSqlitesColumnNames) {
  auto engine = sqliteEngine();
  StatementGate gate{Limits{}};
  for (const PluginStatement &statement : samplePluginStatements()) {
    SCOPED_TRACE(statement.name);
    const std::string text = decoded(statement.hubText);
    const GateVerdict verdict = gate.check(text);
    ASSERT_TRUE(verdict.passed) << verdict.fault.soap;
    EXPECT_EQ(verdict.columns.size(), statement.columns);
    const ParsedReply reply = parseReply(engine->execute(text).soap);
    if (!reply.rows.empty()) {
      EXPECT_EQ(verdict.columns, reply.columns);
    }
  }
  // Column names as written, which PostgreSQL would fold to lower case.
  const GateVerdict named = gate.check("SELECT NODE, count(*) AS Nodes, Q7SRV.INODESTS.VERSION "
                                       "FROM Q7SRV.INODESTS GROUP BY NODE, VERSION");
  ASSERT_TRUE(named.passed) << named.fault.soap;
  EXPECT_EQ(named.columns, (std::vector<std::string>{"NODE", "Nodes", "VERSION"}));
}

// Each text passes the SQLite hub's rules (the SQLite engine answers it),
// but PostgreSQL's lexer reads it otherwise: a string where SQLite saw
// code, code where SQLite saw a comment, a name where SQLite saw a string.
struct DialectAttack {
  const char *what;
  const char *text;
};

const DialectAttack kDialectAttacks[] = {
    // $x$ is an unbound parameter (NULL) for SQLite and opens a
    // dollar-quoted string for PostgreSQL, which hides the code up to the
    // next $x$ from SQLite's view or the other way round.
    {"dollar quoting", "SELECT $q$ AS a, ' $q$, (SELECT 1) AS b, ' AS c FROM Q7SRV.INODESTS"},
    {"a parameter", "SELECT NODE FROM Q7SRV.INODESTS WHERE NODE = ?1 OR 1 = 1"},
    {"a named parameter", "SELECT NODE FROM Q7SRV.INODESTS WHERE :x IS NULL"},
    {"an @ parameter", "SELECT NODE FROM Q7SRV.INODESTS WHERE @x IS NULL"},
    // A column E aliased x for SQLite, the string 'x' for PostgreSQL.
    {"an E'' string", "SELECT E'x' FROM (SELECT 1 AS E)"},
    {"an X'' literal (a blob, or a bit string)", "SELECT X'41' AS b"},
    {"an N'' string", "SELECT N'x' FROM (SELECT 1 AS N)"},
    {"a B'' literal", "SELECT B'b' FROM (SELECT 7 AS B)"},
    {"a U&'' string (U bitwise-and a string for SQLite)", "SELECT U&'x' AS a FROM (SELECT 1 AS U)"},
    {"a U&\"\" name", "SELECT U&\"d\" AS a FROM (SELECT 1 AS U, 3 AS d)"},
    // PostgreSQL nests block comments: ", 2 AS b" is code for SQLite only.
    {"nested comments", "SELECT 1 AS a /* /* */ , 2 AS b -- */"},
    // A carriage return ends a line comment for PostgreSQL only.
    {"a carriage return in a line comment", "SELECT 1 AS a --\r, 2 AS b"},
    // PostgreSQL joins strings parted by a line break ('ab'); SQLite reads
    // the second as the first one's column name.
    {"two strings in a row", "SELECT 'a'\n'b'"},
    {"a trailing ';'", "SELECT 1 AS a;"},
    {"a ';' between comments", "SELECT 1 AS a -- x\n; /* y */"},
    // 16 rows for SQLite; 0 with the alias x10 for PostgreSQL 15.
    {"a 0x number", "SELECT NODE FROM Q7SRV.INODESTS LIMIT 0x10"},
    {"[quoted] names", "SELECT [NODE] FROM Q7SRV.INODESTS"},
    {"`quoted` names", "SELECT `NODE` FROM Q7SRV.INODESTS"},
    // The pattern reaches PostgreSQL's LIKE through its like_escape().
    {"LIKE ... ESCAPE", "SELECT NODE FROM Q7SRV.INODESTS WHERE NODE LIKE 'a\\*' ESCAPE '\\'"},
    {"SQLite's == operator", "SELECT NODE FROM Q7SRV.INODESTS WHERE NODE == 'lnx01:PV'"},
    // "/*/" opens a comment inside the comment for PostgreSQL.
    {"a comment opened by the end of another", "SELECT 1 AS a /* x /*/ , 2 AS b -- */ */"},
    // A column of the statement's own for SQLite, the role's name for
    // PostgreSQL.
    {"a function without parentheses", "WITH c(user) AS (SELECT 1) SELECT user FROM c"},
    {"current_user", "WITH c(current_user) AS (SELECT 1) SELECT current_user FROM c"},
    // A column and its alias for SQLite, a literal of type date (or
    // regclass, xml ...) for PostgreSQL.
    {"a typed literal", "WITH c(date) AS (SELECT 1) SELECT date 'x' FROM c"},
    {"a typed literal of a quoted type", "WITH c(date) AS (SELECT 1) SELECT \"date\" 'x' FROM c"},
    {"substring, PostgreSQL's own", "SELECT substring(NODE, -1, 3) AS s FROM Q7SRV.INODESTS"},
    {"CAST to a type of PostgreSQL's", "SELECT CAST(NODE AS regclass) AS r FROM Q7SRV.INODESTS"},
    // PostgreSQL cuts names at 63 bytes.
    {"a name longer than 63 bytes",
     "WITH c(a234567890123456789012345678901234567890123456789012345678901234) AS (SELECT 1) "
     "SELECT a234567890123456789012345678901234567890123456789012345678901234 FROM c"},
    // A string for SQLite (double-quoted strings), a system column for
    // PostgreSQL.
    {"a double-quoted string", "SELECT \"xmin\" AS x FROM Q7SRV.INODESTS"},
    {"a system column's name", "WITH c(xmin) AS (SELECT 1) SELECT xmin FROM c"},
};

TEST_F(Gate, RefusesWhatPostgresqlWouldReadOtherwise) {
  auto engine = sqliteEngine();
  StatementGate gate{Limits{}};
  for (const DialectAttack &attack : kDialectAttacks) {
    SCOPED_TRACE(attack.what);
    const Reply sqlite = engine->execute(attack.text);
    EXPECT_EQ(sqlite.httpStatus, 200) << "the SQLite hub should pass it: " << sqlite.soap;
    const GateVerdict verdict = gate.check(attack.text);
    EXPECT_FALSE(verdict.passed);
    EXPECT_EQ(verdict.fault.httpStatus, 400);
    EXPECT_NE(verdict.fault.soap.find("<faultstring>statement refused: "), std::string::npos)
        << verdict.fault.soap;
  }
  // A :: cast and SQLite's JSON operators never got past SQLite's rules.
  EXPECT_FALSE(gate.check("SELECT NODE::text AS n FROM Q7SRV.INODESTS").passed);
  EXPECT_FALSE(gate.check("SELECT '{\"a\":1}' -> '$.a' AS v").passed);
}

TEST_F(Gate, PassesWhatBothEnginesReadAlike) {
  StatementGate gate{Limits{}};
  const char *const texts[] = {
      "SELECT NODE FROM Q7SRV.INODESTS -- a comment\n WHERE NODE <> 'x' /* another */",
      "SELECT 'it''s' AS b, 'a\\b' AS c, '$$' AS d, 'E''x''' AS e, '/* -- ;' AS f",
      "SELECT NODE || ':' || PRODUCT AS np FROM Q7SRV.INODESTS WHERE RESERVED != 'x'",
      "SELECT count(*) AS n, -1 AS m, 2*-3 AS p, 7 % 3 AS q, 1.5e3 AS r, .5 AS s, 1 << 2 AS t",
      "SELECT a.NODE FROM Q7SRV.INODESTS a WHERE a.NODE >= 'h' AND a.NODE <= 'z'",
      "SELECT NODE AS \"n\" FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE '*<NM>h\xc3\xb4te</NM>*'",
      "SELECT RETVAL FROM WPT.WPTDPLY WHERE COMMAND = 5 AND RETVAL & 1 = 0 OR RETVAL | 2 = 2",
  };
  for (const char *text : texts) {
    SCOPED_TRACE(text);
    const GateVerdict verdict = gate.check(text);
    EXPECT_TRUE(verdict.passed) << verdict.fault.soap;
  }
}

} // namespace
} // namespace monhub::test
