/*
 * The endpoints without HTTP: login, session, logout and queries that need
 * a session, and logins slowed down after failures (on the throttle's
 * injected clock).
 */
#include <fstream>

#include <gtest/gtest.h>

#include "credential_store.h"
#include "hub_service.h"
#include "hub_test_support.h"
#include "sqlite_handles.h"
#include "store_layout.h"
#include "store_schema.h"

namespace monhub::test {
namespace {

constexpr char kAlicePassword[] = "p&amp;ss&lt;word&gt;";
constexpr char kGuesser[] = "192.0.2.7";
constexpr char kAliceDesk[] = "198.51.100.4";

LoginThrottleSettings throttleSettings() {
  LoginThrottleSettings settings;
  settings.addressMaxWait = std::chrono::seconds(60);
  settings.userMaxWait = std::chrono::seconds(4);
  settings.maxConcurrentChecks = 1;
  settings.checkWait = std::chrono::milliseconds(0);
  return settings;
}

class Service : public ::testing::Test {
protected:
  void SetUp() override {
    makeStore(db_, "NODE,PRODUCT,VERSION,HOSTADDR,Q7ONLINE,THRUNODE\nn1:PV,PV,1,,Y,\n");
    store_ = std::make_unique<LockedConnection>(openCredentialsForWriting(db_));
    users_ = std::make_unique<UserStore>(*store_, 1000);
    sessions_ = std::make_unique<SessionStore>(*store_, 3600);
    engine_ = Engine::open(db_);
    service_ = std::make_unique<HubService>(*engine_, *users_, *sessions_, throttle_);
    users_->add("alice", "p&ss<word>");
  }

  Reply post(const std::string &path, const std::string &body, const std::string &token = "",
             const std::string &address = kAliceDesk) {
    std::string authorization = token.empty() ? "" : "Bearer " + token;
    return service_->handle(HubRequest{"POST", path, authorization, body, address});
  }

  Reply login(const std::string &address, const std::string &password) {
    return post("/login", loginEnvelope("alice", password), "", address);
  }

  std::string login() {
    Reply reply = post("/login", loginEnvelope("alice", kAlicePassword));
    EXPECT_EQ(reply.httpStatus, 200) << reply.soap;
    std::size_t start = reply.soap.find("<Token>") + 7;
    return reply.soap.substr(start, reply.soap.find("</Token>") - start);
  }

  std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
  LoginThrottle throttle_{throttleSettings(), [this] { return now_; }};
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

TEST_F(Service, HealthAndReadinessNeedNoSession) {
  EXPECT_EQ(service_->handle(HubRequest{"GET", "/healthz", "", ""}).httpStatus, 200);
  EXPECT_EQ(service_->handle(HubRequest{"GET", "/readyz", "", ""}).httpStatus, 200);
  EXPECT_EQ(post("/healthz", "").httpStatus, 405);
  EXPECT_EQ(HubService::methodFor("/readyz"), "GET");
  EXPECT_EQ(HubService::methodFor("/soap"), "POST");
  // A store that can no longer be read: the process is alive, not ready.
  {
    std::fstream store(db_, std::ios::in | std::ios::out | std::ios::binary);
    store.write(std::string(100, '\x7f').data(), 100);
  }
  Reply notReady = service_->handle(HubRequest{"GET", "/readyz", "", ""});
  EXPECT_EQ(notReady.httpStatus, 503) << notReady.soap;
  EXPECT_NE(notReady.soap.find("not ready: the hub cannot read its store"), std::string::npos);
  EXPECT_EQ(service_->handle(HubRequest{"GET", "/healthz", "", ""}).httpStatus, 200);
}

TEST_F(Service, OtherMethodsAndPaths) {
  EXPECT_EQ(service_->handle(HubRequest{"GET", "/soap", "", ""}).httpStatus, 405);
  EXPECT_EQ(post("/admin", "").httpStatus, 404);
  std::string token = login();
  Reply refused = post("/soap", queryOf("SELECT name FROM Q7SRV.users"), token);
  EXPECT_EQ(refused.httpStatus, 400);
}

TEST_F(Service, WrongPasswordsFromOneAddressAreAnswered429WithoutHashing) {
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(login(kGuesser, "guess" + std::to_string(i)).httpStatus, 401) << i;
  const std::uint64_t hashed = passwordHashesComputed();
  for (const char *password : {"guess4", kAlicePassword}) {
    Reply refused = login(kGuesser, password);
    EXPECT_EQ(refused.httpStatus, 429) << password;
    EXPECT_EQ(refused.retryAfterSeconds, 1);
    EXPECT_NE(refused.soap.find("too many failed logins; try again in 1 s"), std::string::npos)
        << refused.soap;
  }
  // An unknown user from there fares the same: the address waits.
  EXPECT_EQ(post("/login", loginEnvelope("mallory", "x"), "", kGuesser).httpStatus, 429);
  EXPECT_EQ(passwordHashesComputed(), hashed) << "a refused login was hashed";

  // The guesser goes on, as fast as the waits let it.
  for (int i = 0; i < 30; ++i) {
    Reply reply = login(kGuesser, "more-guesses");
    if (reply.httpStatus == 429)
      now_ += std::chrono::seconds(reply.retryAfterSeconds);
    else
      EXPECT_EQ(reply.httpStatus, 401);
  }
  // Alice, at her own desk, waits no more than the short wait of a user
  // name, and then her password works; the guesser's address still waits.
  Reply aliceWaits = login(kAliceDesk, kAlicePassword);
  if (aliceWaits.httpStatus == 429) {
    EXPECT_LE(aliceWaits.retryAfterSeconds, 4);
    now_ += std::chrono::seconds(aliceWaits.retryAfterSeconds);
  }
  EXPECT_EQ(login(kAliceDesk, kAlicePassword).httpStatus, 200);
  Reply guesser = login(kGuesser, kAlicePassword);
  EXPECT_EQ(guesser.httpStatus, 429);
  EXPECT_GT(guesser.retryAfterSeconds, 4);
  // Once its wait is over, the right password works from there too.
  now_ += std::chrono::seconds(guesser.retryAfterSeconds);
  EXPECT_EQ(login(kGuesser, kAlicePassword).httpStatus, 200);
}

TEST_F(Service, ARightPasswordClearsTheFailuresBeforeIt) {
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(login(kAliceDesk, "typo").httpStatus, 401) << round << " " << i;
    EXPECT_EQ(login(kAliceDesk, kAlicePassword).httpStatus, 200) << round;
  }
}

TEST_F(Service, LoginsBeyondTheConcurrentChecksAreAnsweredBusyWithoutCounting) {
  {
    // Another login holds the one check the hub runs at a time.
    CountingSemaphore::Permit running = throttle_.checkPermit();
    ASSERT_TRUE(running);
    const std::uint64_t hashed = passwordHashesComputed();
    for (int i = 0; i < 6; ++i) {
      Reply busy = login(kAliceDesk, "guess");
      EXPECT_EQ(busy.httpStatus, 503);
      EXPECT_EQ(busy.retryAfterSeconds, 1);
      EXPECT_NE(busy.soap.find("busy checking other logins"), std::string::npos) << busy.soap;
    }
    EXPECT_EQ(passwordHashesComputed(), hashed);
  }
  // None of them was a guess: no wait follows.
  EXPECT_EQ(login(kAliceDesk, kAlicePassword).httpStatus, 200);
}

} // namespace
} // namespace monhub::test
