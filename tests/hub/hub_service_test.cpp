/*
 * The endpoints without HTTP: login, session, logout and queries that need
 * a session.
 */
#include <gtest/gtest.h>

#include "credential_store.h"
#include "hub_service.h"
#include "hub_test_support.h"
#include "sqlite_handles.h"
#include "store_layout.h"
#include "store_schema.h"

namespace monhub::test {
namespace {

class Service : public ::testing::Test {
protected:
  void SetUp() override {
    makeStore(db_, "NODE,PRODUCT,VERSION,HOSTADDR,Q7ONLINE,THRUNODE\nn1:PV,PV,1,,Y,\n");
    store_ = std::make_unique<LockedConnection>(openCredentialsForWriting(db_));
    users_ = std::make_unique<UserStore>(*store_, 1000);
    sessions_ = std::make_unique<SessionStore>(*store_, 3600);
    engine_ = Engine::open(db_);
    service_ = std::make_unique<HubService>(*engine_, *users_, *sessions_);
    users_->add("alice", "p&ss<word>");
  }

  Reply post(const std::string &path, const std::string &body, const std::string &token = "") {
    std::string authorization = token.empty() ? "" : "Bearer " + token;
    return service_->handle(HubRequest{"POST", path, authorization, body});
  }

  std::string login() {
    Reply reply = post("/login", loginEnvelope("alice", "p&amp;ss&lt;word&gt;"));
    EXPECT_EQ(reply.httpStatus, 200) << reply.soap;
    std::size_t start = reply.soap.find("<Token>") + 7;
    return reply.soap.substr(start, reply.soap.find("</Token>") - start);
  }

  ScratchDir dir_;
  std::string db_ = dir_.file("hub.db");
  std::unique_ptr<LockedConnection> store_;
  std::unique_ptr<UserStore> users_;
  std::unique_ptr<SessionStore> sessions_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<HubService> service_;
};

TEST_F(Service, LoginAnswersAlikeForAWrongPasswordAndAnUnknownUser) {
  Reply wrong = post("/login", loginEnvelope("alice", "nope"));
  Reply unknown = post("/login", loginEnvelope("mallory", "nope"));
  EXPECT_EQ(wrong.httpStatus, 401);
  EXPECT_EQ(wrong.httpStatus, unknown.httpStatus);
  EXPECT_EQ(wrong.soap, unknown.soap);
  EXPECT_NE(wrong.soap.find("unknown user or wrong password"), std::string::npos);
  EXPECT_EQ(post("/login", "<Login/>").httpStatus, 400);
  EXPECT_EQ(post("/login", loginEnvelope("alice", "")).httpStatus, 401);
}

TEST_F(Service, QueriesNeedAValidSession) {
  const std::string query = queryOf("SELECT NODE FROM Q7SRV.INODESTS");
  EXPECT_EQ(post("/soap", query).httpStatus, 401);
  EXPECT_EQ(post("/soap", query, "not-a-token").httpStatus, 401);
  std::string token = login();
  Reply reply = post("/soap", query, token);
  ASSERT_EQ(reply.httpStatus, 200) << reply.soap;
  EXPECT_EQ(parseReply(reply.soap).rows, (std::vector<std::vector<std::string>>{{"n1:PV"}}));

  Reply session = post("/session", "", token);
  EXPECT_EQ(session.httpStatus, 200);
  EXPECT_NE(session.soap.find("<SessionResponse><User>alice</User></SessionResponse>"),
            std::string::npos);
  // The scheme is read without regard to case; another scheme is no session.
  EXPECT_EQ(service_->handle(HubRequest{"POST", "/session", "bearer " + token, ""}).httpStatus,
            200);
  EXPECT_EQ(service_->handle(HubRequest{"POST", "/session", "Basic " + token, ""}).httpStatus, 401);

  EXPECT_EQ(post("/logout", "", token).httpStatus, 200);
  EXPECT_EQ(post("/logout", "", token).httpStatus, 401);
  EXPECT_EQ(post("/session", "", token).httpStatus, 401);
  EXPECT_EQ(post("/soap", query, token).httpStatus, 401);
}

// A reader in the middle of a long statement on the file at path.
struct HeldReader {
  explicit HeldReader(const std::string &path, const char *sql) {
    sqlite3 *raw = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    db.reset(raw);
    execSql(db.get(), "BEGIN");
    reading = prepare(db.get(), sql);
    EXPECT_EQ(sqlite3_step(reading.get()), SQLITE_ROW);
  }
  ~HeldReader() {
    reading.reset();
    sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr);
  }
  Connection db;
  Statement reading;
};

TEST_F(Service, ALoginThatCannotWriteInTimeIsAnsweredBusy) {
  sqlite3_busy_timeout(store_->db.get(), 100);
  {
    // A session check holds the credentials.
    HeldReader check(credentialsPathOf(db_), "SELECT name FROM users");
    Reply busy = post("/login", loginEnvelope("alice", "p&amp;ss&lt;word&gt;"));
    EXPECT_EQ(busy.httpStatus, 503) << busy.soap;
    EXPECT_NE(busy.soap.find("busy"), std::string::npos);
  }
  // A long query holds only the store, which a login does not write.
  HeldReader query(db_, "SELECT NODE FROM INODESTS");
  login();
}

TEST_F(Service, OtherMethodsAndPaths) {
  EXPECT_EQ(service_->handle(HubRequest{"GET", "/soap", "", ""}).httpStatus, 405);
  EXPECT_EQ(post("/admin", "").httpStatus, 404);
  std::string token = login();
  Reply refused = post("/soap", queryOf("SELECT name FROM Q7SRV.users"), token);
  EXPECT_EQ(refused.httpStatus, 400);
}

} // namespace
} // namespace monhub::test
