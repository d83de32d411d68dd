/*
 * /metrics without HTTP: who may read it, what it counts, that it holds
 * nothing a client sent, and the token file; the refusal reasons of real
 * engine replies; the hub's log lines in both forms.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "credential_store.h"
#include "hub_service.h"
#include "hub_test_support.h"
#include "import_record.h"
#include "metrics_token.h"
#include "request_log.h"
#include "statement_gate.h"
#include "store_address.h"
#include "store_figures.h"
#include "store_layout.h"

namespace monhub::test {
namespace {

// Calls the hub's classes directly, with no server process: requests go to HubService as plain
// structs and come back as a Reply, and HubMetrics turns what was counted into the text of a
// scrape. The fixture's request() does both halves of a request, handling and then counting, so
// the counts follow from the calls a test makes. Store figures are cached between scrapes, so a
// test that changes the store after a scrape needs a new HubMetrics. Further tests cover the
// refusal reason attached to each kind of faulty statement, the token file's rules and the log's
// exact lines.
constexpr char kPassword[] = "Pw-7q!x";
// 20 characters, above the 16 that readMetricsToken asks for, so the same constant serves as a
// valid file content below.
constexpr char kMetricsToken[] = "m3tr1cs-t0ken-2f9c41";

// Members are destroyed in reverse order of declaration, so users_ and sessions_ go before the
// store_ they were built on, and the scratch directory outlives them all. Keep that order when
// adding a member.
class MetricsService : public ::testing::Test {
protected:
  // Builds the parts in the order they depend on each other: the store on disk, the credentials
  // opened for writing, the user and session stores on that one connection, then the engine, and
  // the service over all of them. The two nodes n1 and n2 are the 2 rows a later scrape must show.
  void SetUp() override {
    makeStore(db_, "NODE,PRODUCT,VERSION,HOSTADDR,Q7ONLINE,THRUNODE\nn1:PV,PV,1,,Y,\n"
                   "n2:PV,PV,1,,N,\n");
    store_ = std::make_unique<LockedConnection>(openCredentialsForWriting(db_));
    users_ = std::make_unique<UserStore>(*store_, 1000);
    sessions_ = std::make_unique<SessionStore>(*store_, 3600);
    Limits limits;
    // The engine and metrics_ share this one budget, so the limit in a scrape is the one the
    // engine works under.
    limits.replyMemory = budget_;
    engine_ = Engine::open(db_, limits);
    service_ = std::make_unique<HubService>(*engine_, *users_, *sessions_, throttle_);
    metrics_ = std::make_unique<HubMetrics>(budget_, storeFiguresReader(parseStoreAddress(db_)));
    users_->add("zelda", kPassword);
  }

  // Sets enabled itself, so serveMetrics({}) means switched on without a token.
  void serveMetrics(MetricsAccess access) {
    access.enabled = true;
    service_->observe(metrics_.get(), nullptr, std::move(access));
  }

  // What the HTTP server does: the request handled, then counted.
  Reply request(const char *method, const std::string &path, const std::string &body,
                const std::string &authorization = "", const std::string &address = "127.0.0.1") {
    // handle() fills outcome with the user to log, and served() then does the counting. A scrape
    // therefore does not count itself. The duration is fixed at 3 ms so that tests can say which
    // bucket a request falls into.
    RequestOutcome outcome;
    Reply reply = service_->handle(HubRequest{method, path, authorization, body, address}, outcome);
    service_->served(ServedRequest{address, method, path, reply.httpStatus, reply.soap.size(),
                                   std::chrono::milliseconds(3), outcome.user});
    return reply;
  }

  // Goes through request(), so each scrape also adds to the counts of /metrics.
  Reply scrape(const std::string &address = "127.0.0.1", const std::string &authorization = "") {
    return request("GET", "/metrics", "", authorization, address);
  }

  // Each call leaves one more session in the store, which shows in monhub_sessions.
  std::string login() {
    Reply reply = request("POST", "/login", loginEnvelope("zelda", kPassword));
    EXPECT_EQ(reply.httpStatus, 200) << reply.soap;
    return tokenOf(reply.soap);
  }

  LoginThrottle throttle_{LoginThrottleSettings{}};
  std::shared_ptr<ReplyMemoryBudget> budget_ = std::make_shared<ReplyMemoryBudget>(64 << 20);
  ScratchDir dir_;
  std::string db_ = dir_.file("hub.db");
  std::unique_ptr<LockedConnection> store_;
  std::unique_ptr<UserStore> users_;
  std::unique_ptr<SessionStore> sessions_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<HubService> service_;
  std::unique_ptr<HubMetrics> metrics_;
};

// The value of the sample whose line begins with name and labels, or -1.
double sampleOf(const std::string &scrape, const std::string &sample) {
  // The line break in front and the space behind make the match exact: "monhub_sessions" finds
  // neither a comment line that mentions it nor a longer name that begins with it. For the line
  // "monhub_sessions 1" the number is read from just after the space, up to the line's end. No
  // count is negative, so -1 tells a missing sample from one that is 0.
  const std::string start = sample + " ";
  std::size_t at = scrape.rfind("\n" + start);
  if (at == std::string::npos)
    return -1;
  return std::stod(scrape.substr(at + 1 + start.size()));
}

TEST_F(MetricsService, IsOffUnlessSwitchedOn) {
  // Called without an access argument, observe() leaves the page off, and a client gets 404 as for
  // a path that does not exist, not 403.
  service_->observe(metrics_.get(), nullptr);
  EXPECT_EQ(scrape().httpStatus, 404);
  // Not even a token opens it.
  service_->observe(metrics_.get(), nullptr, MetricsAccess{false, kMetricsToken});
  EXPECT_EQ(scrape("127.0.0.1", std::string("Bearer ") + kMetricsToken).httpStatus, 404);
}

TEST_F(MetricsService, WithoutATokenOnlyLoopbackClientsAreServed) {
  serveMetrics({});
  struct Case {
    const char *address;
    int status;
  };
  const Case cases[] = {
      // Loopback
      {"127.0.0.1", 200},
      {"127.3.0.9", 200},
      {"::1", 200},
      {"::ffff:127.0.0.1", 200},
      // Any other
      {"192.0.2.7", 403},
      {"::ffff:192.0.2.7", 403},
      {"2001:db8::7", 403},
      {"::", 403},
      {"", 403},
      {"localhost", 403},
  };
  for (const Case &c : cases)
    EXPECT_EQ(scrape(c.address).httpStatus, c.status) << c.address;
  // The answer to a refused client tells it nothing of the figures.
  EXPECT_EQ(scrape("192.0.2.7").soap.find("monhub_"), std::string::npos);
}

TEST_F(MetricsService, WithATokenEveryClientMustSendIt) {
  serveMetrics({true, kMetricsToken});
  const std::string token = kMetricsToken;
  // Differs from the token in its last character only, so a comparison that stops early would let
  // it through. The table also has the token one character short and one character long.
  std::string almost = token;
  almost.back() = 'X';
  const std::string session = login();
  ASSERT_EQ(session.size(), 64u);
  struct Case {
    std::string address;
    std::string authorization;
    int status;
  };
  // The scheme's name is matched without regard to case, but it must be there: the bare token is
  // refused.
  const Case cases[] = {
      {"192.0.2.7", "Bearer " + token, 200},
      {"127.0.0.1", "bearer " + token, 200},
      // Loopback is no way round the token.
      {"127.0.0.1", "", 403},
      {"192.0.2.7", "", 403},
      {"192.0.2.7", "Bearer " + almost, 403},
      {"192.0.2.7", "Bearer " + token.substr(0, token.size() - 1), 403},
      {"192.0.2.7", "Bearer " + token + "0", 403},
      {"192.0.2.7", token, 403},
      // A session token is not the metrics token.
      {"127.0.0.1", "Bearer " + session, 403},
  };
  for (const Case &c : cases)
    EXPECT_EQ(scrape(c.address, c.authorization).httpStatus, c.status)
        << c.address << " " << c.authorization;
  // Nor does the metrics token open a session.
  EXPECT_EQ(request("POST", "/session", "", "Bearer " + token).httpStatus, 401);
}

// A query the hub cannot check the session of gets no rowset either: it
// is counted with the reason its answer gives, and a query without a
// session is not counted at all.
TEST_F(MetricsService, CountsAQueryWhoseSessionCheckMetABusyStore) {
  serveMetrics({});
  const std::string token = login();
  const std::string query = queryOf("SELECT NODE FROM Q7SRV.INODESTS");
  // No session, so 401. This query must leave no trace in the refusal counts added up below.
  EXPECT_EQ(request("POST", "/soap", query).httpStatus, 401);
  // Makes the session check give up after 100 ms, which keeps the test short.
  sqlite3_busy_timeout(store_->db.get(), 100);
  {
    // A writer of the credentials holds them past the wait.
    sqlite3 *raw = nullptr;
    // A second connection is needed, since the lock must belong to someone other than the hub's
    // own store_. The token was fetched earlier because a login could not write its session now.
    ASSERT_EQ(sqlite3_open_v2(credentialsPathOf(db_).c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    Connection writer(raw);
    execSql(writer.get(), "BEGIN EXCLUSIVE");
    const Reply busy = request("POST", "/soap", query, "Bearer " + token);
    EXPECT_EQ(busy.httpStatus, 503) << busy.soap;
    EXPECT_EQ(busy.refusal, StatementRefusal::Busy) << busy.soap;
    // Released before the scrape below, so that reading the store's figures does not meet the
    // lock.
    execSql(writer.get(), "ROLLBACK");
  }
  const std::string text = scrape().soap;
  EXPECT_EQ(sampleOf(text, R"(monhub_statements_refused_total{reason="busy"})"), 1);
  // Adds up the samples of all reasons. A total of 1 shows that the busy query was counted once
  // and under one reason, and that the 401 was not counted under another.
  std::uint64_t refused = 0;
  for (std::size_t r = 0; r < kStatementRefusalCount; ++r)
    refused += static_cast<std::uint64_t>(
        sampleOf(text, std::string("monhub_statements_refused_total{reason=\"") +
                           statementRefusalLabel(static_cast<StatementRefusal>(r)) + "\"}"));
  EXPECT_EQ(refused, 1u) << text;
}

TEST_F(MetricsService, CountsByTheRightAmountsAndHoldsNothingAClientSent) {
  serveMetrics({});
  const std::string token = login();
  const std::string listNodes = "SELECT NODE FROM Q7SRV.INODESTS WHERE NODE LIKE 'n*'";
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(request("POST", "/soap", queryOf(listNodes), "Bearer " + token).httpStatus, 200);
  // Refused for the function it calls; the alias is what the search at the end looks for.
  const std::string hostile = "SELECT sqlite_version() AS canary_statement_text";
  EXPECT_EQ(request("POST", "/soap", queryOf(hostile), "Bearer " + token).httpStatus, 400);
  // The statement is 20008 bytes long, nearly all of it blanks. The blanks count: without them
  // "SELECT 1" would be refused as malformed, since its column has no usable element name, and the
  // malformed count below must stay 0.
  EXPECT_EQ(
      request("POST", "/soap", queryOf(std::string(20000, ' ') + "SELECT 1"), "Bearer " + token)
          .httpStatus,
      400);
  EXPECT_EQ(request("POST", "/login", loginEnvelope("zelda", "canary-wrong-password")).httpStatus,
            401);
  // A client making up paths gets one label value for all of them.
  for (const char *path : {"/canary-path-1", "/canary-path-2", "/soap/../x", "/metricsx"})
    EXPECT_EQ(request("POST", path, "").httpStatus, 404) << path;

  Reply reply = scrape();
  ASSERT_EQ(reply.httpStatus, 200);
  const std::string &text = reply.soap;
  EXPECT_EQ(sampleOf(text, R"(monhub_requests_total{path="/soap",status="200"})"), 2);
  // The function that is not allowed and the statement that is too long, one each.
  EXPECT_EQ(sampleOf(text, R"(monhub_requests_total{path="/soap",status="400"})"), 2);
  EXPECT_EQ(sampleOf(text, R"(monhub_requests_total{path="/login",status="200"})"), 1);
  EXPECT_EQ(sampleOf(text, R"(monhub_requests_total{path="/login",status="401"})"), 1);
  // One for each of the four made-up paths. "/metricsx" and "/soap/../x" show that a path is
  // neither matched by its beginning nor resolved first.
  EXPECT_EQ(sampleOf(text, R"(monhub_requests_total{path="other",status="404"})"), 4);
  EXPECT_EQ(sampleOf(text, R"(monhub_statements_refused_total{reason="not_allowed"})"), 1);
  EXPECT_EQ(sampleOf(text, R"(monhub_statements_refused_total{reason="too_long"})"), 1);
  EXPECT_EQ(sampleOf(text, R"(monhub_statements_refused_total{reason="malformed"})"), 0);
  EXPECT_EQ(sampleOf(text, "monhub_login_failures_total"), 1);
  // Right although figures are cached, because this is the first scrape since the login.
  EXPECT_EQ(sampleOf(text, "monhub_sessions"), 1);
  EXPECT_EQ(sampleOf(text, R"(monhub_store_rows{table="Q7SRV.INODESTS"})"), 2);
  EXPECT_EQ(sampleOf(text, "monhub_reply_memory_limit_bytes"), 64 << 20);
  // Each of the 3 ms requests lands in the bucket up to 5 ms.
  EXPECT_EQ(sampleOf(text, R"(monhub_request_duration_seconds_bucket{path="/soap",le="0.0025"})"),
            0);
  // Buckets are cumulative: the four requests of 3 ms are missing from the one up to 2.5 ms and
  // are in the one up to 5 ms, as in each larger one.
  EXPECT_EQ(sampleOf(text, R"(monhub_request_duration_seconds_bucket{path="/soap",le="0.005"})"),
            4);
  EXPECT_EQ(sampleOf(text, R"(monhub_request_duration_seconds_count{path="/soap"})"), 4);

  for (const std::string &secret :
       {std::string("zelda"), token, std::string(kPassword), std::string("canary")})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << " is in the scrape";
}

TEST_F(MetricsService, TheUserToLogIsTheSessionsOrAPlausibleLoginName) {
  const std::string token = login();
  struct Case {
    std::string path;
    std::string body;
    std::string authorization;
    const char *user;
  };
  // A session's name comes from the store. A login's name comes from the client before anyone has
  // checked it, so it is passed on only if it has the form of a user name: mallory is kept
  // although no such user exists, while an overlong name or a password typed into the wrong field
  // gives an empty one.
  const Case cases[] = {
      {"/soap", queryOf("SELECT NODE FROM Q7SRV.INODESTS"), "Bearer " + token, "zelda"},
      {"/session", "", "Bearer " + token, "zelda"},
      {"/soap", queryOf("SELECT NODE FROM Q7SRV.INODESTS"), "Bearer " + std::string(64, 'f'), ""},
      {"/login", loginEnvelope("mallory", "x"), "", "mallory"},
      // Not a user's name: never logged.
      {"/login", loginEnvelope(std::string(100'000, 'a'), "x"), "", ""},
      {"/login", loginEnvelope("S3cr3t!pass word", "x"), "", ""},
  };
  for (const Case &c : cases) {
    RequestOutcome outcome;
    // Calls handle() directly because request() does not hand out the outcome.
    service_->handle(HubRequest{"POST", c.path, c.authorization, c.body, "198.51.100.4"}, outcome);
    EXPECT_EQ(outcome.user, c.user) << c.path << " " << c.body.substr(0, 200);
  }
}

TEST_F(MetricsService, ShowsTheLastImportOnceOneIsRecorded) {
  serveMetrics({});
  // A store made before imports were recorded has none to show.
  EXPECT_EQ(scrape().soap.find("monhub_last_import"), std::string::npos);
  recordImport(parseStoreAddress(db_), ImportFigures{kNodesImportName, 1.25, 1798000000, 2});
  // metrics_ has kept the figures of the scrape above and could still show no import. This one
  // reads the store anew, and it is asked directly, without the service's access check.
  HubMetrics fresh(budget_, storeFiguresReader(parseStoreAddress(db_))); // no cached figures
  const std::string text = fresh.scrape();
  EXPECT_EQ(sampleOf(text, R"(monhub_last_import_duration_seconds{table="nodes"})"), 1.25);
  EXPECT_EQ(sampleOf(text, R"(monhub_last_import_end_time_seconds{table="nodes"})"), 1798000000);
  EXPECT_EQ(sampleOf(text, R"(monhub_last_import_rows{table="nodes"})"), 2);
  // The record is where no client statement reaches.
  for (const char *statement : {"SELECT name FROM imports", "SELECT name FROM main.imports"}) {
    Reply probe = engine_->execute(statement);
    // Tried with and without the schema name. A refusal alone is not enough: its text must not
    // show the recorded name either.
    EXPECT_NE(probe.httpStatus, 200) << probe.soap;
    EXPECT_EQ(probe.soap.find("nodes"), std::string::npos) << probe.soap;
  }
}

TEST_F(MetricsService, AStoreThatCannotBeReadIsShownSo) {
  // The reader's exception must not escape scrape(). The page still comes, says the store is not
  // readable, and leaves the row counts out instead of showing 0 rows.
  HubMetrics metrics(nullptr, []() -> StoreFigures { throw StoreError("gone"); });
  const std::string text = metrics.scrape();
  EXPECT_EQ(sampleOf(text, "monhub_store_readable"), 0);
  EXPECT_EQ(text.find("monhub_store_rows"), std::string::npos);
}

// The server's threads count at once while a collector scrapes: no count
// is lost, and a scrape never sees a bucket above the count.
TEST(HubMetricsCounters, CountEveryRequestOfThreadsAtOnce) {
  // Needs neither a budget nor a reader of store figures: only the counters are under test.
  HubMetrics metrics(nullptr, {});
  constexpr int kThreads = 4;
  constexpr int kRequests = 20'000;
  std::atomic<bool> done{false};
  std::thread scraper([&] {
    while (!done.load()) {
      const std::string text = metrics.scrape();
      const double count = sampleOf(text, R"(monhub_request_duration_seconds_count{path="/soap"})");
      const double inf =
          sampleOf(text, R"(monhub_request_duration_seconds_bucket{path="/soap",le="+Inf"})");
      // Both numbers come from one text, so they must agree even while requests are being counted.
      // A count and buckets read at different moments would differ now and then.
      EXPECT_EQ(count, inf);
    }
  });
  std::vector<std::thread> servers;
  for (int t = 0; t < kThreads; ++t)
    servers.emplace_back([&metrics, t] {
      for (int i = 0; i < kRequests; ++i) {
        metrics.connectionOpened();
        // Threads 0 and 2 count status 200, threads 1 and 3 count 418, which has no label of its
        // own and goes under "other". The durations run from 0 to 4900 microseconds in steps of
        // 100.
        metrics.requestServed(HubPath::Soap, t % 2 == 0 ? 200 : 418,
                              std::chrono::microseconds(100 * (i % 50)));
        metrics.connectionClosed();
      }
    });
  // The counting threads are joined first, so the scraper runs alongside them to the end. Only
  // then is it told to stop, and the totals are read with no thread left.
  for (std::thread &server : servers)
    server.join();
  done = true;
  scraper.join();
  const std::string text = metrics.scrape();
  // Two of the four threads: 2 * 20000 = 40000 requests for each of the two labels.
  EXPECT_EQ(sampleOf(text, R"(monhub_requests_total{path="/soap",status="200"})"),
            kThreads / 2 * kRequests);
  EXPECT_EQ(sampleOf(text, R"(monhub_requests_total{path="/soap",status="other"})"),
            kThreads / 2 * kRequests);
  EXPECT_EQ(sampleOf(text, R"(monhub_request_duration_seconds_count{path="/soap"})"),
            kThreads * kRequests);
  // 0 to 4.9 ms, evenly: a fifth of them up to 1 ms.
  EXPECT_EQ(sampleOf(text, R"(monhub_request_duration_seconds_bucket{path="/soap",le="0.001"})"),
            kThreads * kRequests * 11 / 50);
  // Each opening was matched by a closing, so the gauge must be back at 0.
  EXPECT_EQ(sampleOf(text, "monhub_open_connections"), 0);
}

// An empty refusal means that the statement is expected to be answered.
struct RefusalCase {
  const char *what;
  std::string statement; // a query envelope when it begins with '<'
  std::optional<StatementRefusal> refusal;
};

// Rows of 2^bits bytes, one for each n up to bits.
std::string doublingRows(int bits) {
  // The text doubles from one byte at n = 1, so row n holds 2^(n-1) bytes. For bits = 19 the last
  // row alone has 262144 bytes and all rows together have 524287.
  return "WITH RECURSIVE t(n, s) AS (SELECT 1, 'x' UNION ALL SELECT n + 1, s || s FROM t WHERE n "
         "< " +
         std::to_string(bits) + ") SELECT s AS V FROM t";
}

// The reasons of the faults the SQLite engine really gives, as the engine
// says them: no word of the fault is read.
TEST(StatementRefusal, NamesTheEnginesFaults) {
  ScratchDir dir;
  const std::string db = dir.file("hub.db");
  makeStore(db, "NODE,PRODUCT,VERSION,HOSTADDR,Q7ONLINE,THRUNODE\nn1:PV,PV,1,,Y,\n");
  // Each limit is low enough for one case to pass it quickly, yet leaves the other cases alone. A
  // new case must stay under 400 bytes unless its length is the point.
  Limits limits;
  limits.maxStatementBytes = 400;
  limits.timeoutMs = 300;
  limits.maxStatementTempBytes = std::size_t{1} << 20;
  limits.replyMemory = std::make_shared<ReplyMemoryBudget>(256 * 1024);
  auto engine = Engine::open(db, limits);
  using R = StatementRefusal;
  // The NUL case gives its length, 21, since the string would otherwise end at the NUL and be a
  // valid query. The endless recursion yields one small row, so only the time can stop it. The
  // sort handles 4000 rows of 4096 bytes, about 16 MB against 1 MiB of temporary storage, and only
  // a count reaches the reply. The reply memory is 262144 bytes, less than the rows of
  // doublingRows(19). The last two cases are accepted and fail only with their values: XML 1.0 has
  // no U+0001, and abs() overflows on the smallest integer.
  const RefusalCase cases[] = {
      {"rows", "SELECT NODE FROM Q7SRV.INODESTS", std::nullopt},
      {"no envelope", "<nothing/>", R::Malformed},
      {"an empty statement", "  \n", R::Malformed},
      {"only a comment", "-- SELECT 1", R::Malformed},
      {"a NUL", std::string("SELECT 1 AS a\0 FROM x", 21), R::Malformed},
      {"a syntax error", "SELECT 1 +", R::Malformed},
      {"an unknown column", "SELECT x FROM Q7SRV.INODESTS", R::Malformed},
      {"an unknown table", "SELECT NODE FROM Q7SRV.NODES", R::Malformed},
      {"an unknown function", "SELECT frobnicate(NODE) AS f FROM Q7SRV.INODESTS", R::Malformed},
      {"a column with no element name", "SELECT 1", R::Malformed},
      {"too long", "SELECT " + std::string(500, '1'), R::TooLong},
      {"a write", "DELETE FROM Q7SRV.INODESTS", R::NotAllowed},
      {"EXPLAIN", "EXPLAIN SELECT 1 AS a", R::NotAllowed},
      {"two statements", "SELECT 1 AS a; SELECT 2 AS b", R::NotAllowed},
      {"another table", "SELECT * FROM sqlite_schema", R::NotAllowed},
      {"a function not allowed", "SELECT sqlite_version() AS v", R::NotAllowed},
      {"PRAGMA", "PRAGMA table_info(INODESTS)", R::NotAllowed},
      {"past the time",
       "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT max(x) AS m FROM c",
       R::TimeLimit},
      {"a sort past the temporary storage",
       "WITH RECURSIVE t(n, s) AS (SELECT 1, 'x' UNION ALL SELECT n + 1, s || s FROM t WHERE n < "
       "13), r(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM r WHERE j < 4000) SELECT count(*) AS C "
       "FROM (SELECT j, s FROM r, t WHERE n = 13 ORDER BY j DESC)",
       R::TempStorage},
      {"past the reply memory", doublingRows(19), R::Busy},
      {"a cell XML cannot carry", "SELECT CAST(X'01' AS TEXT) AS c", R::Failed},
      {"an overflow while it runs", "SELECT abs(-9223372036854775807 - 1) AS a", R::Failed},
  };
  for (const RefusalCase &c : cases) {
    // front() needs at least one character, which is why the empty statement in the table is made
    // of blanks.
    const Reply reply =
        c.statement.front() == '<' ? engine->query(c.statement) : engine->execute(c.statement);
    EXPECT_EQ(statementRefusalOf(reply), c.refusal) << c.what << ": " << reply.soap;
  }
  // Has to come last: from here on the engine refuses even the query that the first case had
  // answered.
  engine->interrupt();
  EXPECT_EQ(statementRefusalOf(engine->execute("SELECT NODE FROM Q7SRV.INODESTS")),
            StatementRefusal::Stopping);
}

// The gate, which checks the texts bound for PostgreSQL, says why too;
// also for what it alone refuses, as PostgreSQL would read it otherwise.
TEST(StatementRefusal, NamesTheGatesFaults) {
  // The gate works on the text and the limits alone, with no store behind it.
  Limits limits;
  limits.maxStatementBytes = 64;
  StatementGate gate{limits};
  using R = StatementRefusal;
  // The last four are refused for how PostgreSQL would read them. SQLite takes a double-quoted
  // name that matches no column as a string, while "xmin" is a system column of each PostgreSQL
  // table, and $$x$$ is a string there. The cast shows the difference to the engine, which runs
  // one in the table above.
  const RefusalCase cases[] = {
      {"an empty statement", "", R::Malformed},
      {"a syntax error", "SELECT 1 +", R::Malformed},
      {"an unknown column", "SELECT x FROM Q7SRV.INODESTS", R::Malformed},
      {"a column with no element name", "SELECT 1", R::Malformed},
      {"too long", "SELECT " + std::string(100, '1'), R::TooLong},
      {"a write", "DELETE FROM Q7SRV.INODESTS", R::NotAllowed},
      {"a function not allowed", "SELECT sqlite_version() AS v", R::NotAllowed},
      {"a parameter", "SELECT ?1 AS p", R::NotAllowed},
      {"dollar quoting", "SELECT $$x$$ AS d", R::NotAllowed},
      {"a cast", "SELECT CAST(1 AS TEXT) AS c", R::NotAllowed},
      {"a double-quoted string", "SELECT \"xmin\" AS x FROM Q7SRV.INODESTS", R::NotAllowed},
  };
  for (const RefusalCase &c : cases) {
    const GateVerdict verdict = gate.check(c.statement);
    // The fault means something only when the text did not pass, so the test stops here otherwise.
    ASSERT_FALSE(verdict.passed) << c.what;
    EXPECT_EQ(statementRefusalOf(verdict.fault), c.refusal) << c.what << ": " << verdict.fault.soap;
  }
  const GateVerdict passed = gate.check("SELECT NODE FROM Q7SRV.INODESTS");
  EXPECT_TRUE(passed.passed) << passed.fault.soap;
}

TEST(MetricsToken, IsReadFromAPrivateFileOnly) {
  ScratchDir dir;
  struct Case {
    const char *what;
    std::string text;
    mode_t mode;
    const char *error; // empty: read
  };
  // One line ending, LF or CRLF, is not part of the token. Mode 0400 is accepted as well, although
  // the message names 0600. The two texts with a bad character are long enough that the length
  // rule does not catch them first.
  const Case cases[] = {
      {"a token and a line break", std::string(kMetricsToken) + "\n", 0600, ""},
      {"CRLF", std::string(kMetricsToken) + "\r\n", 0400, ""},
      {"readable by others", kMetricsToken, 0644, "it must be 0600"},
      {"writable by the group", kMetricsToken, 0620, "it must be 0600"},
      {"too short", "short-token\n", 0600, "fewer than 16 characters"},
      {"empty", "", 0600, "fewer than 16 characters"},
      {"a blank inside", "aaaaaaaa bbbbbbbbbbb\n", 0600, "printable ASCII"},
      {"a control character", "aaaaaaaa\x1b[2Jbbbbbbbbbbb\n", 0600, "printable ASCII"},
  };
  int n = 0;
  for (const Case &c : cases) {
    const std::string path = dir.file("token" + std::to_string(n++));
    writeFile(path, c.text);
    // Set explicitly, as the mode of a new file depends on the umask.
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    if (*c.error == '\0') {
      EXPECT_EQ(readMetricsToken(path), kMetricsToken) << c.what;
      continue;
    }
    try {
      readMetricsToken(path);
      ADD_FAILURE() << c.what << " was read";
    } catch (const std::runtime_error &e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.what << e.what();
      // Both texts with a bad character contain this run of letters, so a message quoting the file
      // would be noticed.
      EXPECT_EQ(std::string(e.what()).find("bbbbbbb"), std::string::npos)
          << "the message shows the token: " << e.what();
    }
  }
  // token0 comes from the first case and is readable by itself, so the link is refused for being a
  // link. The first case must stay a valid one.
  const std::string target = dir.file("token0");
  const std::string link = dir.file("link");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_THROW(readMetricsToken(link), std::runtime_error);
  EXPECT_THROW(readMetricsToken(dir.file("missing")), std::runtime_error);
  EXPECT_THROW(readMetricsToken(dir.path()), std::runtime_error);
}

// What a log writes to a file, read back.
class LogLines : public ::testing::Test {
protected:
  // Read while the log is still open, so it relies on each line being in the file when the logging
  // call returns.
  std::string written() { return readFile(path_); }

  ScratchDir dir_;
  std::string path_ = dir_.file("log");
  int fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  HubLog log_{fd_};
  // A test that closes the descriptor itself sets fd_ to -1, so that it is not closed a second
  // time here.
  ~LogLines() override {
    if (fd_ >= 0)
      ::close(fd_);
  }
};

TEST_F(LogLines, TextKeepsItsPrefixAndEscapesWhatAClientSent) {
  log_.request(RequestLogEntry{"192.0.2.7", "POST", "/z\nFAKE 200", 401, 310,
                               std::chrono::microseconds(12'500), "ev\x1b[2Jil"});
  log_.message("stopping on SIGTERM");
  const std::string text = written();
  const std::size_t firstEnd = text.find('\n');
  ASSERT_NE(firstEnd, std::string::npos);
  const std::string first = text.substr(0, firstEnd);
  // The time, as in 2000-01-01T00:00:00Z, takes 20 characters, with the T at index 10 and the Z at
  // 19; only its shape can be checked. The 12.5 ms are shown as 12, cut and not rounded. The line
  // break in the path becomes \x0a, so the client cannot start a line of its own.
  EXPECT_EQ(first.substr(20), " monhub: POST /z\\x0aFAKE 200 401 12 ms 310 bytes client "
                              "192.0.2.7 user ev\\x1b[2Jil")
      << first;
  EXPECT_EQ(first[10], 'T');
  EXPECT_EQ(first[19], 'Z');
  // One character for the line break and 20 for the second line's time.
  EXPECT_EQ(text.substr(firstEnd + 21), " monhub: stopping on SIGTERM\n");
}

TEST_F(LogLines, TheFormatChangesForTheNextLine) {
  log_.message("one");
  log_.setFormat(LogFormat::Json);
  log_.message("two");
  log_.setFormat(LogFormat::Text);
  log_.message("three");
  const std::string text = written();
  // The text searched for spans the end of one line and the start of the next, which shows that
  // the change takes effect exactly between them.
  EXPECT_NE(text.find(" monhub: one\n{\"time\":\""), std::string::npos) << text;
  EXPECT_NE(text.find("\",\"message\":\"two\"}\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" monhub: three\n"), std::string::npos) << text;
  EXPECT_EQ(logFormatNamed("json"), LogFormat::Json);
  EXPECT_EQ(logFormatNamed("text"), LogFormat::Text);
  EXPECT_EQ(logFormatNamed("JSON"), std::nullopt);
}

TEST_F(LogLines, JsonLinesParseAndHoldTheTextExactly) {
  log_.setFormat(LogFormat::Json);
  log_.request(RequestLogEntry{"2001:db8::7", "POST", "/z\n\"}{\\\x1b[2J\xc3\xa9", 200, 12,
                               std::chrono::milliseconds(2), ""});
  log_.request(
      RequestLogEntry{"127.0.0.1", "GET", "/soap", 503, 0, std::chrono::seconds(1), "b\xc3\xa4r"});
  ::close(fd_);
  // The destructor must not close the number again, and nothing may be logged after this point.
  fd_ = -1;
  // The shell is there to feed the file to the script as standard input.
  ProcessResult parsed =
      runProcess({"/bin/sh", "-c",
                  std::string(PYTHON3_PROGRAM) + " " + OBSERVABILITY_CHECK + " log < " + path_});
  ASSERT_EQ(parsed.exitCode, 0) << parsed.err << written();
  // The path comes back byte for byte, with its real line break and escape character, so nothing
  // was lost by escaping it. The empty user of the first request is read as None, which means it
  // is absent or null in the JSON and not an empty string.
  EXPECT_EQ(parsed.out, "POST\t/z\n\"}{\\\x1b[2J\xc3\xa9\t200\t12\tNone\t2001:db8::7\n"
                        "GET\t/soap\t503\t0\tb\xc3\xa4r\t127.0.0.1\n");
  // One object a line, whatever the path held, and nothing that steers a
  // terminal left as it is.
  const std::string text = written();
  // Two entries, two line breaks: the one inside the path is written as an escape.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

} // namespace
} // namespace monhub::test
