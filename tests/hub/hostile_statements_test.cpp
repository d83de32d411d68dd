/*
 * Statements written to read what a client must not: the users and sessions
 * of the hub, the schema, the hub's tables under other names, table-valued
 * functions.  Each is run as monhub query runs it and over HTTP by a
 * logged-in user of monhub's own server, and each must be refused without
 * a row.  Requests whose text XML forbids are refused before any statement
 * runs.
 */
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "credential_store.h"
#include "http_server.h"
#include "hub_service.h"
#include "hub_test_support.h"
#include "login_throttle.h"
#include "password_hash.h"
#include "session_store.h"
#include "store_layout.h"
#include "user_store.h"
#include "xml_text.h"

namespace monhub::test {
namespace {

constexpr const char *kPassword = "hostile-corpus-pw";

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
    // Reaching for the credentials file itself
    "ATTACH DATABASE 'hub.db.credentials' AS c",
    "SELECT count(*) AS n FROM Q7SRV.INODESTS WHERE readfile('hub.db.credentials') IS NOT NULL",
};

class HostileStatements : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    makeStore(db(), sampleFile("nodes.csv"), sampleFile("deployments.csv"));
    credentials_ = new LockedConnection(openCredentialsForWriting(db()));
    UserStore users(*credentials_, 1000);
    users.add("alice", kPassword);
    users.add("bob", "another-pw");
  }
  static void TearDownTestSuite() {
    delete credentials_;
    delete dir_;
  }
  static std::string db() { return dir_->file("hub.db"); }

  // Everything secret the credentials file holds, as text that could show
  // in an answer: user names, and salts, hashes and token hashes in hex.
  static std::vector<std::string> secrets() {
    std::vector<std::string> found;
    ProcessResult dump = runProcess({SQLITE3_PROGRAM, credentialsPathOf(db()),
                                     "SELECT name, hex(salt), hex(hash) FROM users; "
                                     "SELECT hex(token_hash) FROM sessions;"});
    std::string line;
    for (char c : dump.out + "\n") {
      if (c == '|' || c == '\n') {
        if (!line.empty())
          found.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    return found;
  }

  static void expectRefusedWithoutSecrets(const std::string &answer, long status,
                                          const std::vector<std::string> &secrets) {
    EXPECT_EQ(status, 400) << answer;
    EXPECT_NE(answer.find("<faultstring>statement refused"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("<Row>"), std::string::npos) << answer;
    for (const std::string &secret : secrets) {
      // Names are short and could be in a refusal's own words; the user
      // names of this store are not.
      EXPECT_EQ(answer.find(secret), std::string::npos) << secret << " in " << answer;
    }
  }

  static ScratchDir *dir_;
  static LockedConnection *credentials_;
};

ScratchDir *HostileStatements::dir_ = nullptr;
LockedConnection *HostileStatements::credentials_ = nullptr;

TEST_F(HostileStatements, AreRefusedByMonhubQuery) {
  const std::vector<std::string> hidden = secrets();
  ASSERT_GE(hidden.size(), 6u) << "the store should hold two users' names, salts and hashes";
  for (const std::string &statement : kHostileStatements) {
    SCOPED_TRACE(statement);
    ProcessResult run = runProcess({MONHUB_PROGRAM, "query", db(), statement});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    expectRefusedWithoutSecrets(run.out, 400, hidden);
  }
}

TEST_F(HostileStatements, AreRefusedOverHttpForALoggedInUser) {
  auto engine = Engine::open(db());
  UserStore users(*credentials_, 1000);
  SessionStore sessions(*credentials_, 3600);
  LoginThrottle throttle{LoginThrottleSettings{}};
  HubService service(*engine, users, sessions, throttle);
  ServerOptions options;
  std::string error;
  options.listen = *parseListenAddress("127.0.0.1:0", error);
  HttpServer server(service, options, [](const std::string &) {});
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port());

  const std::string token = tokenOf(post(url + "/login", loginEnvelope("alice", kPassword)).body);
  ASSERT_FALSE(token.empty());
  const std::vector<std::string> hidden = secrets();
  // The token itself is a secret of another kind: it must not come back.
  for (const std::string &statement : kHostileStatements) {
    SCOPED_TRACE(statement);
    std::string text;
    ASSERT_TRUE(appendXmlText(text, statement));
    HttpAnswer answer = post(url + "/soap", queryOf(text), token);
    expectRefusedWithoutSecrets(answer.body, answer.status, hidden);
    EXPECT_EQ(answer.body.find(token), std::string::npos);
  }
  // And the session was a real one all along.
  HttpAnswer allowed =
      post(url + "/soap", queryOf("SELECT count(*) AS n FROM Q7SRV.INODESTS"), token);
  EXPECT_EQ(allowed.status, 200) << allowed.body;
}

// Characters that XML 1.0 forbids, raw or as references: a parser that
// decodes "&#0;" into a NUL ends the statement there, and the hub would run
// the part before it.
TEST_F(HostileStatements, RequestsWithCharactersXmlForbidsAreRefusedBeforeTheyRun) {
  auto engine = Engine::open(db());
  const std::string forbidden[] = {
      "&#0;",           "&#x0;",    "&#x00000;", "&#1;",         "&#x1F;",
      "&#xD800;",       "&#xDFFF;", "&#xFFFE;",  "&#xFFFF;",     "&#x110000;",
      "&#99999999999;", "&#;",      "&#x;",      "&#12a;",       std::string(1, '\0'),
      "\x01",           "\x1b",     "\xC0\x80",  "\xED\xA0\x80", "\xFF",
  };
  for (const std::string &character : forbidden) {
    SCOPED_TRACE(testing::PrintToString(character));
    Reply reply = engine->query(queryOf("SELECT 1 AS a" + character + " FROM no_such_table"));
    EXPECT_EQ(reply.httpStatus, 400) << reply.soap;
    EXPECT_NE(reply.soap.find("malformed request"), std::string::npos) << reply.soap;
    EXPECT_EQ(reply.soap.find("<a>"), std::string::npos) << reply.soap;
  }
  // References to characters XML allows, and a CDATA section that merely
  // looks like a forbidden reference, still run.
  Reply allowed =
      engine->query(queryOf("SELECT '&#65;&#x42;&#x1F600;&#9;' AS a, '<![CDATA[&#0;]]>' AS b"));
  ASSERT_EQ(allowed.httpStatus, 200) << allowed.soap;
  ParsedReply rows = parseReply(allowed.soap);
  ASSERT_EQ(rows.rows.size(), 1u);
  EXPECT_EQ(rows.rows[0][0], "AB\xF0\x9F\x98\x80\t");
  EXPECT_EQ(rows.rows[0][1], "&#0;");
}

TEST_F(HostileStatements, NoQueryConnectionOpensACredentialTable) {
  Connection query = openQueryConnection(db());
  Statement databases = prepare(query.get(), "PRAGMA database_list");
  std::vector<std::string> schemas;
  while (sqlite3_step(databases.get()) == SQLITE_ROW) {
    schemas.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(databases.get(), 1)));
    const auto *file = reinterpret_cast<const char *>(sqlite3_column_text(databases.get(), 2));
    EXPECT_NE(std::string(file != nullptr ? file : ""), credentialsPathOf(db()));
  }
  EXPECT_EQ(schemas, (std::vector<std::string>{"main", "Q7SRV", "WPT"}));
  for (const std::string &schema : schemas) {
    SCOPED_TRACE(schema);
    Statement tables = prepare(query.get(), ("SELECT group_concat(name, ' ') FROM \"" + schema +
                                             "\".sqlite_schema WHERE type = 'table'")
                                                .c_str());
    ASSERT_EQ(sqlite3_step(tables.get()), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(tables.get(), 0)),
                 "INODESTS WPTDPLY");
  }
}

} // namespace
} // namespace monhub::test
