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
#include "hostile_corpus.h"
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
