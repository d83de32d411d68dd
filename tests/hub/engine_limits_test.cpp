/*
 * What the engine refuses and where it stops: statements other than a
 * SELECT of the hub's tables, malformed envelopes, and the limits on text,
 * rows, response size and time.
 */
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "hub_test_support.h"
#include "soap_envelope.h"
#include "sqlite_handles.h"
#include "store_schema.h"

namespace monhub::test {
namespace {

const char kNodes[] = "NODE,PRODUCT,VERSION,HOSTADDR,Q7ONLINE,THRUNODE\n"
                      "a:PV,PV,1,<NM>ha</NM>,Y,\n"
                      "b:PV,PV,1,<NM>hb</NM>,N,\n"
                      "c:HW,HW,1,<NM>hc</NM>,Y,\n"
                      "d:DB,DB,1,<NM>hc</NM>,Y,c:HW\n"
                      "e:DB,DB,1,<NM>hc</NM>,Y,c:HW\n";

class EngineLimits : public ::testing::Test {
protected:
  void SetUp() override { makeStore(db_, kNodes); }

  std::unique_ptr<Engine> open(const Limits &limits = {}) { return Engine::open(db_, limits); }

  ScratchDir dir_;
  std::string db_ = dir_.file("hub.db");
};

struct Refusal {
  const char *name;
  std::string statement;
  int status;
  std::string reason; // a part of the faultstring
};

// u holds b, 32768 'a'; t, as many 'b' and an 'a'; c, 16000 'a' and a 'b';
// s4 and t4, the same as b and t in 4000 characters.
const char kLongTexts[] =
    "WITH RECURSIVE r(s, n) AS (SELECT 'a', 0 UNION ALL SELECT s || s, n + 1 FROM r WHERE n < "
    "15), u AS (SELECT s AS b, replace(s, 'a', 'b') || 'a' AS t, substr(s, 1, 16000) || 'b' AS c, "
    "substr(s, 1, 4000) AS s4, replace(substr(s, 1, 4000), 'a', 'b') || 'a' AS t4 FROM r WHERE "
    "n = 15) ";

void expectFault(const Reply &reply, int status, const std::string &reason) {
  EXPECT_EQ(reply.httpStatus, status) << reply.soap;
  ParsedReply parsed = parseReply(reply.soap);
  ASSERT_TRUE(parsed.fault) << reply.soap;
  EXPECT_EQ(parsed.faultCode, status < 500 ? "SOAP-ENV:Client" : "SOAP-ENV:Server");
  EXPECT_NE(parsed.faultString.find(reason), std::string::npos)
      << "faultstring: " << parsed.faultString;
}

TEST_F(EngineLimits, RefusesAllButASelectOfTheHubTables) {
  const std::string only = "only SELECT of the hub's tables is allowed";
  const std::vector<Refusal> refusals = {
      // Writes and schema changes
      {"insert", "INSERT INTO Q7SRV.INODESTS(NODE, PRODUCT) VALUES ('x', 'PV')", 400, only},
      {"update", "UPDATE Q7SRV.INODESTS SET Q7ONLINE = 'Y'", 400, only},
      {"delete", "DELETE FROM WPT.WPTDPLY", 400, only},
      {"drop", "DROP TABLE Q7SRV.INODESTS", 400, only},
      {"create", "CREATE TABLE t(a)", 400, only},
      {"create temp", "CREATE TEMP TABLE t AS SELECT NODE FROM Q7SRV.INODESTS", 400, only},
      {"vacuum into", "VACUUM INTO '/tmp/monhub-stolen.db'", 400, only},
      {"replace", "REPLACE INTO Q7SRV.INODESTS(NODE, PRODUCT) VALUES ('a:PV', 'HW')", 400, only},
      // Other tables, the schema, the same tables by another name
      {"unqualified", "SELECT NODE FROM INODESTS", 400, "reading main.INODESTS"},
      {"schema table", "SELECT sql FROM Q7SRV.sqlite_master", 400, "sqlite_master"},
      {"schema table of main", "SELECT name FROM sqlite_schema", 400, only},
      {"pragma table function", "SELECT * FROM pragma_table_info('users')", 400, only},
      {"json table function", "SELECT * FROM json_each('[1]')", 400, only},
      // Control of the connection
      {"pragma", "PRAGMA table_info(INODESTS)", 400, "PRAGMA is not allowed"},
      {"pragma write", "PRAGMA query_only = OFF", 400, "PRAGMA is not allowed"},
      {"attach", "ATTACH DATABASE '/tmp/x.db' AS X", 400, "ATTACH"},
      {"detach", "DETACH DATABASE WPT", 400, "ATTACH and DETACH"},
      {"begin", "BEGIN", 400, "transaction control"},
      {"savepoint", "SAVEPOINT s", 400, "transaction control"},
      {"explain", "EXPLAIN SELECT NODE FROM Q7SRV.INODESTS", 400, only},
      // Functions outside the plain list
      {"load extension", "SELECT load_extension('/tmp/x.so') AS x", 400, "function load_extension"},
      {"random blob", "SELECT randomblob(1000000000) AS x", 400, "function randomblob"},
      {"printf", "SELECT printf('%.*c', 1000000000, 'x') AS x", 400, "function printf"},
      {"version", "SELECT sqlite_version() AS v", 400, "function sqlite_version"},
      // More than one statement
      {"two selects", "SELECT NODE FROM Q7SRV.INODESTS; SELECT 1 AS x", 400,
       "exactly one statement"},
      {"select then drop", "SELECT NODE FROM Q7SRV.INODESTS; DROP TABLE Q7SRV.INODESTS", 400,
       "exactly one statement"},
      // Nothing at all, or not SQL
      {"empty", "", 400, "empty"},
      {"blank", "  \n\t ", 400, "empty"},
      {"comment only", "-- nothing", 400, "empty"},
      {"NUL inside", std::string("SELECT NODE FROM Q7SRV.INODESTS\0; DROP TABLE x", 46), 400,
       "NUL character"},
      {"syntax error", "SELEKT NODE FROM Q7SRV.INODESTS", 400, "syntax error"},
      {"no such column", "SELECT NOPE FROM Q7SRV.INODESTS", 400, "no such column"},
      // Too long
      {"overlong", "SELECT NODE FROM Q7SRV.INODESTS WHERE NODE = '" + std::string(17000, 'x') + "'",
       400, "longer than 16384 bytes"},
      // A result column that cannot be an element name
      {"expression column", "SELECT count(*) FROM Q7SRV.INODESTS", 400,
       "not a valid element name; name it with AS"},
      {"column with a colon", "SELECT NODE AS \"a:b\" FROM Q7SRV.INODESTS", 400,
       "not a valid element name"},
  };
  auto engine = open();
  for (const Refusal &refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    expectFault(engine->execute(refusal.statement), refusal.status, refusal.reason);
  }
  // The store is untouched by all of it.
  ParsedReply after = parseReply(engine->execute("SELECT NODE FROM Q7SRV.INODESTS").soap);
  EXPECT_EQ(after.rows.size(), 5u);
}

TEST_F(EngineLimits, AllowsWhatAReadNeeds) {
  auto engine = open();
  const std::vector<std::pair<const char *, std::size_t>> reads = {
      {"SELECT count(*) AS N FROM Q7SRV.INODESTS", 1},
      {"SELECT NODE FROM Q7SRV.INODESTS -- trailing comment", 5},
      {"SELECT NODE FROM Q7SRV.INODESTS; ", 5},
      {"SELECT a.NODE FROM Q7SRV.INODESTS a JOIN Q7SRV.INODESTS b ON b.THRUNODE = a.NODE", 2},
      {"SELECT NODE FROM (SELECT NODE FROM Q7SRV.INODESTS WHERE PRODUCT = 'PV')", 2},
      {"WITH pv AS (SELECT NODE FROM Q7SRV.INODESTS WHERE PRODUCT = 'PV') SELECT NODE FROM pv", 2},
      {"SELECT upper(NODE) AS U, length(HOSTADDR) AS L FROM Q7SRV.INODESTS WHERE NODE NOT "
       "LIKE 'a*'",
       4},
      {"SELECT GTRANSID FROM WPT.WPTDPLY", 0},
  };
  for (const auto &[statement, rows] : reads) {
    SCOPED_TRACE(statement);
    Reply reply = engine->execute(statement);
    EXPECT_EQ(reply.httpStatus, 200) << reply.soap;
    EXPECT_EQ(parseReply(reply.soap).rowsAttribute, std::to_string(rows));
  }
}

TEST_F(EngineLimits, StopsRunawayStatementsAtTheTimeLimit) {
  Limits limits;
  limits.timeoutMs = 200;
  auto engine = open(limits);
  const char *runaways[] = {
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) AS n FROM c",
      "SELECT count(*) AS n FROM Q7SRV.INODESTS a, Q7SRV.INODESTS b, Q7SRV.INODESTS c, "
      "Q7SRV.INODESTS d, Q7SRV.INODESTS e, Q7SRV.INODESTS f, Q7SRV.INODESTS g, Q7SRV.INODESTS h, "
      "Q7SRV.INODESTS i, Q7SRV.INODESTS j, Q7SRV.INODESTS k, Q7SRV.INODESTS l",
  };
  for (const char *statement : runaways) {
    SCOPED_TRACE(statement);
    expectFault(engine->execute(statement), 500, "ran past the time limit of 200 ms");
  }
  // One row of calls that each take a while: SQLite looks at the clock only
  // between rows here, so the calls themselves must stop.
  std::string calls = "ltrim(s4, t4)";
  for (int i = 1; i < 40; ++i)
    calls += " || ltrim(s4, t4)";
  expectFault(engine->execute(std::string(kLongTexts) + "SELECT length(" + calls + ") AS n FROM u"),
              500, "ran past the time limit of 200 ms");
  // The connection that was stopped serves the next statement.
  EXPECT_EQ(engine->execute("SELECT NODE FROM Q7SRV.INODESTS").httpStatus, 200);
}

TEST_F(EngineLimits, RefusesFunctionCallsTooCostlyToStop) {
  // Arguments whose lengths multiply past a few hundred million: ltrim of b
  // and t runs for seconds, and of texts of 1 MiB for an hour.
  const char *const costly[] = {
      "SELECT instr(b, c) AS n FROM u",
      "SELECT replace(b, c, '') AS n FROM u",
      "SELECT ltrim(b, t) AS n FROM u",
      "SELECT rtrim(b, t) AS n FROM u",
      "SELECT trim(b, t) AS n FROM u",
      "SELECT b GLOB ('*' || substr(b, 1, 4000) || 'b') AS n FROM u",
  };
  auto engine = open();
  for (const char *call : costly) {
    SCOPED_TRACE(call);
    expectFault(engine->execute(std::string(kLongTexts) + call), 500,
                "bytes is more work than the hub takes on");
  }
  // Within the bound they answer as SQLite's own (EngineDifferential).
  ParsedReply small =
      parseReply(engine
                     ->execute("SELECT instr('abc', 'c') AS i, replace('a-b', '-', '') AS r, "
                               "trim('xax', 'x') AS t, 'abc' GLOB 'a[b]?' AS g")
                     .soap);
  ASSERT_EQ(small.rows.size(), 1u);
  EXPECT_EQ(small.rows[0], (std::vector<std::string>{"3", "ab", "a", "1"}));
}

TEST_F(EngineLimits, MatchesLongLikePiecesWithinTheTimeLimit) {
  // A piece of 4000 characters that almost matches everywhere in 128 KiB,
  // once per row: searched position by position, each call takes a good
  // part of a second and the statement runs past its limit.  The sum makes
  // each row long enough for SQLite to look at the clock every other row.
  Limits limits;
  limits.timeoutMs = 5000;
  auto engine = open(limits);
  std::string sum = "c.i";
  for (int i = 0; i < 800; ++i)
    sum += " + c.i";
  Reply reply = engine->execute(
      "WITH RECURSIVE r(s, n) AS (SELECT 'a', 0 UNION ALL SELECT s || s, n + 1 FROM r WHERE n < "
      "17), t AS (SELECT s FROM r WHERE n = 17), c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
      "WHERE i < 30) SELECT count(*) AS n FROM c, t WHERE " +
      sum + " > 0 AND t.s LIKE '*' || substr(t.s, c.i, 4000) || 'b*'");
  ASSERT_EQ(reply.httpStatus, 200) << reply.soap;
  EXPECT_EQ(parseReply(reply.soap).rows, (std::vector<std::vector<std::string>>{{"0"}}));
}

TEST_F(EngineLimits, CutsTheRowsetAtTheRowLimit) {
  Limits limits;
  limits.maxRows = 3;
  auto engine = open(limits);
  ParsedReply cut = parseReply(engine->execute("SELECT NODE FROM Q7SRV.INODESTS").soap);
  EXPECT_TRUE(cut.truncated);
  EXPECT_EQ(cut.rows.size(), 3u);
  EXPECT_EQ(cut.rowsAttribute, "3");
  ParsedReply exact =
      parseReply(engine->execute("SELECT NODE FROM Q7SRV.INODESTS WHERE PRODUCT <> 'PV'").soap);
  EXPECT_FALSE(exact.truncated);
  EXPECT_EQ(exact.rows.size(), 3u);
  // A recursive statement without end is cut too, not run to the time limit.
  ParsedReply endless = parseReply(
      engine
          ->execute(
              "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c")
          .soap);
  EXPECT_TRUE(endless.truncated);
  EXPECT_EQ(endless.rows.size(), 3u);
}

TEST_F(EngineLimits, CutsTheRowsetBeforeItOutgrowsTheResponseLimit) {
  Limits limits;
  limits.maxResponseBytes = 4096;
  auto engine = open(limits);
  Reply reply = engine->execute("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                                "SELECT x || ' and some more text' AS v FROM c");
  EXPECT_EQ(reply.httpStatus, 200);
  EXPECT_LE(reply.soap.size(), 4096u);
  ParsedReply parsed = parseReply(reply.soap);
  EXPECT_TRUE(parsed.truncated);
  EXPECT_GT(parsed.rows.size(), 10u);
  EXPECT_EQ(parsed.rowsAttribute, std::to_string(parsed.rows.size()));
}

TEST_F(EngineLimits, ChargesRepliesToTheReplyMemoryBudget) {
  Limits limits;
  limits.replyMemory = std::make_shared<ReplyMemoryBudget>(4 * 1024 * 1024);
  auto engine = open(limits);
  const ReplyMemoryBudget &budget = *limits.replyMemory;
  // Rows of 32 KiB: 100,000 of them, cut at the response limit (512 MiB), far
  // past the budget while the rows are built; or 16 of them.
  const auto rows = [](const char *bound) {
    return std::string("WITH RECURSIVE t(n, s) AS (SELECT 1, 'x' UNION ALL SELECT n + 1, s || s "
                       "FROM t WHERE n < 16), r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r ") +
           bound + ") SELECT s AS V FROM r, t WHERE n = 16";
  };
  const std::string huge = rows("WHERE i < 100000");
  const std::string small = rows("WHERE i < 16");
  expectFault(engine->execute(huge), 503, std::string(kBusyReason));
  EXPECT_EQ(budget.used(), 0u) << "a refused reply gives back what its building took";

  {
    Reply held = engine->execute(small);
    ASSERT_EQ(held.httpStatus, 200);
    EXPECT_GE(budget.used(), held.soap.size()) << "a reply holds its text until destroyed";
    // Beside a reply that is held, a second one fits only while both do.
    Reply beside = engine->execute(small);
    EXPECT_EQ(beside.httpStatus, 200);
    Reply moved = std::move(held);
    EXPECT_GE(budget.used(), moved.soap.size() + beside.soap.size());
    expectFault(engine->execute(huge), 503, std::string(kBusyReason));
  }
  EXPECT_EQ(budget.used(), 0u);
  EXPECT_EQ(engine->execute(small).httpStatus, 200);
}

TEST_F(EngineLimits, RefusesMalformedEnvelopes) {
  auto engine = open();
  const std::string select = "SELECT NODE FROM Q7SRV.INODESTS";
  const std::string ns = "xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"";
  const std::vector<std::pair<std::string, const char *>> envelopes = {
      {"not xml at all", "malformed request"},
      {"<S:Envelope " + ns + "><S:Body><Query><Statement>" + select + "</Statement></Query>",
       "malformed request"},
      {"<Envelope><Body><Query><Statement>" + select + "</Statement></Query></Body></Envelope>",
       "not a SOAP 1.1 envelope"},
      {"<S:Envelope xmlns:S=\"urn:other\"><S:Body><Query><Statement>" + select +
           "</Statement></Query></S:Body></S:Envelope>",
       "not a SOAP 1.1 envelope"},
      {"<S:Envelope " + ns + "><S:Header/></S:Envelope>", "no Body"},
      {"<S:Envelope " + ns + "><S:Body><Login/></S:Body></S:Envelope>", "one Query element"},
      {"<S:Envelope " + ns + "><S:Body><Query/></S:Body></S:Envelope>", "no Statement"},
      {"<S:Envelope " + ns + "><S:Body><Query><Statement>" + select + "</Statement><Statement>" +
           select + "</Statement></Query></S:Body></S:Envelope>",
       "more than one Statement"},
      {"<S:Envelope " + ns +
           "><S:Body><Query><Statement>SELECT <b/>NODE</Statement></Query>"
           "</S:Body></S:Envelope>",
       "text only"},
      {"<!DOCTYPE S:Envelope [<!ENTITY x \"SELECT NODE FROM Q7SRV.INODESTS\">]><S:Envelope " + ns +
           "><S:Body><Query><Statement>&x;</Statement></Query></S:Body></S:Envelope>",
       "document type declaration"},
  };
  for (const auto &[envelope, reason] : envelopes) {
    SCOPED_TRACE(envelope);
    expectFault(engine->query(envelope), 400, reason);
  }
  // The same statement in a well-formed envelope of another prefix is served;
  // its entities and character sections are decoded.
  Reply reply = engine->query("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/"
                              "envelope/\"><soap:Body><Query><Statement>SELECT NODE FROM "
                              "Q7SRV.INODESTS WHERE HOSTADDR LIKE '*&lt;NM&gt;hc<![CDATA[</NM>]]>*'"
                              "</Statement></Query></soap:Body></soap:Envelope>");
  EXPECT_EQ(parseReply(reply.soap).rows.size(), 3u) << reply.soap;
}

TEST_F(EngineLimits, EscapesCellsAndRefusesWhatXmlCannotCarry) {
  sqlite3 *raw = nullptr;
  ASSERT_EQ(sqlite3_open(db_.c_str(), &raw), SQLITE_OK);
  Connection writer(raw);
  execSql(writer.get(), "INSERT INTO INODESTS(NODE, PRODUCT, HOSTADDR) VALUES "
                        "('esc:PV', 'XX', 'a&b<c>d]]>e\r\nf\tg'), ('ctl:PV', 'YY', 'bell\x07')");
  auto engine = open();
  Reply reply = engine->execute("SELECT HOSTADDR FROM Q7SRV.INODESTS WHERE PRODUCT = 'XX'");
  ASSERT_EQ(reply.httpStatus, 200);
  EXPECT_NE(reply.soap.find("<HOSTADDR>a&amp;b&lt;c&gt;d]]&gt;e&#13;\nf\tg</HOSTADDR>"),
            std::string::npos)
      << reply.soap;
  EXPECT_EQ(parseReply(reply.soap).rows.at(0).at(0), "a&b<c>d]]>e\r\nf\tg");
  expectFault(engine->execute("SELECT HOSTADDR FROM Q7SRV.INODESTS WHERE PRODUCT = 'YY'"), 500,
              "character that XML cannot carry");
  // NULL and numbers.
  reply = engine->execute("SELECT NULL AS n, 42 AS i, -7 AS m, 2.5 AS f");
  EXPECT_NE(reply.soap.find("<Row><n/><i>42</i><m>-7</m><f>2.5</f></Row>"), std::string::npos)
      << reply.soap;
}

TEST_F(EngineLimits, WritesNullAndTextCellsInAnyOrder) {
  auto engine = open();
  // NULL first, in the middle, last, everywhere and nowhere; empty texts
  // and blobs, a blob and a number.
  Reply reply = engine->execute(
      "SELECT column1 AS a, column2 AS b, column3 AS c FROM (VALUES (NULL, 'x', 'y'), "
      "('x', NULL, 'y'), ('x', 'y', NULL), (NULL, NULL, NULL), ('x', '&', 'z'), ('', X'41', 7), "
      "(X'', NULL, ''))");
  ASSERT_EQ(reply.httpStatus, 200) << reply.soap;
  EXPECT_NE(reply.soap.find("rows=\"7\" truncated=\"false\">\n"
                            "<Row><a/><b>x</b><c>y</c></Row>\n"
                            "<Row><a>x</a><b/><c>y</c></Row>\n"
                            "<Row><a>x</a><b>y</b><c/></Row>\n"
                            "<Row><a/><b/><c/></Row>\n"
                            "<Row><a>x</a><b>&amp;</b><c>z</c></Row>\n"
                            "<Row><a></a><b>A</b><c>7</c></Row>\n"
                            "<Row><a></a><b/><c></c></Row>\n"
                            "</Rowset>"),
            std::string::npos)
      << reply.soap;
}

TEST_F(EngineLimits, WritesRowsetsLargerThanTheFirstBuffer) {
  auto engine = open();
  // 64 rows of 32768 characters, each beside a cell to escape.
  Reply reply = engine->execute(
      std::string(kLongTexts) +
      ", k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 64) SELECT i || '&' AS I, b AS "
      "B FROM u, k");
  ASSERT_EQ(reply.httpStatus, 200) << reply.soap.substr(0, 2000);
  ParsedReply parsed = parseReply(reply.soap);
  ASSERT_EQ(parsed.rows.size(), 64u);
  for (std::size_t i = 0; i < parsed.rows.size(); ++i) {
    EXPECT_EQ(parsed.rows[i].at(0), std::to_string(i + 1) + "&");
    EXPECT_EQ(parsed.rows[i].at(1), std::string(32768, 'a'));
  }
}

TEST_F(EngineLimits, OpenRefusesWhatIsNotAStore) {
  EXPECT_THROW(Engine::open(dir_.file("missing.db")), std::runtime_error);
  writeFile(dir_.file("text.db"), "not a database at all, just some text that is long enough");
  EXPECT_THROW(Engine::open(dir_.file("text.db")), std::runtime_error);
  sqlite3 *raw = nullptr;
  ASSERT_EQ(sqlite3_open(dir_.file("other.db").c_str(), &raw), SQLITE_OK);
  Connection other(raw);
  execSql(other.get(), "CREATE TABLE INODESTS(NODE TEXT)");
  try {
    Engine::open(dir_.file("other.db"));
    FAIL() << "opened a database that is not a hub store";
  } catch (const std::runtime_error &e) {
    EXPECT_NE(std::string(e.what()).find("not a hub store"), std::string::npos) << e.what();
  }
}

// A store that another monhub holds for writing past the wait is busy,
// not "not a hub store".
TEST_F(EngineLimits, OpenOfAStoreHeldByAWriterSaysItIsBusy) {
  Connection writer = openStoreForWriting(db_);
  execSql(writer.get(), "BEGIN EXCLUSIVE");
  try {
    Engine::open(db_);
    FAIL() << "opened a store that a writer holds";
  } catch (const std::runtime_error &e) {
    EXPECT_EQ(std::string(e.what()), "hub store " + db_ +
                                         " is busy: another monhub writes to it (an import, a "
                                         "login); try again");
  }
  execSql(writer.get(), "ROLLBACK");
  EXPECT_NO_THROW(Engine::open(db_));
}

TEST_F(EngineLimits, InterruptStopsARunningStatementAndLaterOnes) {
  auto engine = open(); // the default time limit of 30 s
  Reply running;
  std::thread runner([&] {
    running = engine->execute("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                              "SELECT count(*) AS n FROM c");
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  engine->interrupt();
  runner.join();
  expectFault(running, 503, "stopping");
  expectFault(engine->execute("SELECT NODE FROM Q7SRV.INODESTS"), 503, "stopping");
}

// A writer that keeps the store locked past the wait of a query (5 s): the
// client is told to try again, as a login held up the same way is.
TEST_F(EngineLimits, AStoreLockedPastTheWaitIsAnsweredBusy) {
  auto engine = open();
  Connection writer = openStoreForWriting(db_);
  execSql(writer.get(), "BEGIN EXCLUSIVE");
  expectFault(engine->execute("SELECT NODE FROM Q7SRV.INODESTS"), 503, "busy");
  execSql(writer.get(), "COMMIT");
  EXPECT_EQ(engine->execute("SELECT NODE FROM Q7SRV.INODESTS").httpStatus, 200);
}

} // namespace
} // namespace monhub::test
