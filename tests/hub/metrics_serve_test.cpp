/*
 * monhub serve --metrics on and --log-format json as an operator runs
 * them: real scrapes of a real hub, read by a metrics collector's own
 * parser (python3-prometheus-client), and its log read as JSON lines.
 */
#include <map>
#include <sstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "hub_test_support.h"
#include "plugin_statements.h"
#include "serve_process.h"

namespace monhub::test {
namespace {

// Runs the monhub program as its own process on a scratch store and judges it from outside, by its
// HTTP answers, exit codes and log. The main test scrapes, sends a known set of requests, scrapes
// again and compares the two sample by sample, so the counts the hub starts with do not matter.
// The log is read once the server has stopped. The word canary sits in this password, in the wrong
// password, in the refused statement and in the made-up path, so one search for it in a scrape
// covers all four.
constexpr char kPassword[] = "Tr0ub4dor-canary";

using Samples = std::map<std::string, double>;

// The samples of a scrape, keyed 'name{label="value",...}' with the labels
// sorted; fails the test when the collector's parser refuses the text.
Samples parsedScrape(const std::string &scrape) {
  // The script takes the scrape on standard input and prints one sample a line, the key first and
  // the value last. A label value may hold a space itself, so each line is cut at its last one:
  // 'm{t="x y"} 39' gives the key 'm{t="x y"}' and the number 39.
  ProcessResult parsed = runProcess({PYTHON3_PROGRAM, OBSERVABILITY_CHECK, "scrape"}, scrape);
  EXPECT_EQ(parsed.exitCode, 0) << parsed.err << scrape.substr(0, 4000);
  Samples samples;
  std::istringstream lines(parsed.out);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t space = line.rfind(' ');
    samples[line.substr(0, space)] = std::stod(line.substr(space + 1));
  }
  return samples;
}

// A sample missing from a scrape counts as 0, so a label pair that first shows up after its first
// request still works: absent before and 1 after is a change of 1. A key missing from both also
// gives 0.
double change(const Samples &before, const Samples &after, const std::string &key) {
  auto was = before.find(key);
  auto is = after.find(key);
  return (is != after.end() ? is->second : 0) - (was != before.end() ? was->second : 0);
}

class ServeMetrics : public ::testing::Test {
protected:
  void SetUp() override {
    makeStore(db_, sampleFile("nodes.csv"), sampleFile("deployments.csv"));
    ProcessResult add = monhub({"user", "add", db_, "alice"}, std::string(kPassword) + "\n");
    ASSERT_EQ(add.exitCode, 0) << add.err;
  }

  ScratchDir dir_;
  // Initialised from dir_, so it has to stay declared below it.
  std::string db_ = dir_.file("hub.db");
};

TEST_F(ServeMetrics, AScrapeParsesAndCountsKnownRequests) {
  // Imports by the program record their figures for the hub to show.
  ASSERT_EQ(monhub({"import", db_, MONHUB_SAMPLE_DIR "/nodes.csv"}).exitCode, 0);
  ASSERT_EQ(monhub({"import-deployments", db_, MONHUB_SAMPLE_DIR "/deployments.csv"}).exitCode, 0);
  // Port 0 lets the system pick a free port, so parallel runs do not collide; the test asks the
  // server which one it got.
  ServeProcess server({db_, "--listen", "127.0.0.1:0", "--metrics", "on", "--log-format", "json"});
  ASSERT_GT(server.port(), 0) << server.firstLine();

  HttpAnswer first = get(server.url("/metrics"));
  ASSERT_EQ(first.status, 200) << first.body;
  const Samples before = parsedScrape(first.body);
  // makeStore has already loaded the same two files, so 39 and 9 also show that importing again
  // replaces the rows instead of adding to them. Here at() throws for a missing sample, which
  // fails the test, where change() would take it as 0.
  EXPECT_EQ(before.at("monhub_store_rows{table=\"Q7SRV.INODESTS\"}"), 39);
  EXPECT_EQ(before.at("monhub_store_rows{table=\"WPT.WPTDPLY\"}"), 9);
  EXPECT_EQ(before.at("monhub_last_import_rows{table=\"nodes\"}"), 39);
  EXPECT_EQ(before.at("monhub_last_import_rows{table=\"deployments\"}"), 9);
  EXPECT_GT(before.at("monhub_last_import_end_time_seconds{table=\"nodes\"}"), 1.7e9);
  EXPECT_GT(before.at("monhub_store_size_bytes{}"), 0);
  // The connection that carries this scrape is itself open, hence at least 1.
  EXPECT_GE(before.at("monhub_open_connections{}"), 1);

  HttpAnswer login = post(server.url("/login"), loginEnvelope("alice", kPassword));
  ASSERT_EQ(login.status, 200) << login.body;
  const std::string token = tokenOf(login.body);
  const PluginStatement listNodes = samplePluginStatements().front();
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(post(server.url("/soap"), queryOf(listNodes.hubText), token).status, 200);
  EXPECT_EQ(post(server.url("/login"), loginEnvelope("alice", "wrong-canary")).status, 401);
  EXPECT_EQ(
      post(server.url("/soap"), queryOf("SELECT NODE FROM main.INODESTS -- canary"), token).status,
      400);
  // A GET of an unknown path is answered 405 and is counted under the path label "other", so the
  // path itself never becomes a label.
  EXPECT_EQ(get(server.url("/canary-made-up")).status, 405);

  HttpAnswer second = get(server.url("/metrics"));
  ASSERT_EQ(second.status, 200) << second.body;
  const Samples after = parsedScrape(second.body);
  EXPECT_EQ(change(before, after, R"(monhub_requests_total{path="/soap",status="200"})"), 2);
  EXPECT_EQ(change(before, after, R"(monhub_requests_total{path="/soap",status="400"})"), 1);
  EXPECT_EQ(change(before, after, R"(monhub_requests_total{path="/login",status="200"})"), 1);
  EXPECT_EQ(change(before, after, R"(monhub_requests_total{path="/login",status="401"})"), 1);
  // A scrape is counted only after its text is made: the second one shows the first but not
  // itself, which makes the change 1.
  EXPECT_EQ(change(before, after, R"(monhub_requests_total{path="/metrics",status="200"})"), 1);
  EXPECT_EQ(change(before, after, R"(monhub_requests_total{path="other",status="405"})"), 1);
  // Two queries answered with 200 and one refused with 400: the duration count takes in refused
  // requests too.
  EXPECT_EQ(change(before, after, R"(monhub_request_duration_seconds_count{path="/soap"})"), 3);
  EXPECT_EQ(change(before, after, R"(monhub_statements_refused_total{reason="not_allowed"})"), 1);
  EXPECT_EQ(change(before, after, "monhub_login_failures_total{}"), 1);
  EXPECT_EQ(change(before, after, "monhub_logins_throttled_total{}"), 0);
  // The store's figures are kept for a few seconds between scrapes.
  EXPECT_EQ(after.at("monhub_sessions{}"), before.at("monhub_sessions{}"));
  for (const auto &[key, value] : after)
    EXPECT_EQ(key.find("canary"), std::string::npos) << key;
  for (const std::string &secret : {std::string("alice"), token, std::string("canary")})
    EXPECT_EQ(second.body.find(secret), std::string::npos) << secret << " is in the scrape";

  // Stopping first makes sure the log is complete, with its last message about SIGTERM in it.
  ASSERT_EQ(server.stop(), 0);
  const std::string log = server.log();
  ProcessResult lines = runProcess({PYTHON3_PROGRAM, OBSERVABILITY_CHECK, "log"}, log);
  ASSERT_EQ(lines.exitCode, 0) << lines.err << log;
  EXPECT_NE(lines.out.find("POST\t/login\t200\t"), std::string::npos) << lines.out;
  EXPECT_NE(lines.out.find("POST\t/soap\t200\t"), std::string::npos) << lines.out;
  // The script prints the user and then the client address at the end of a request's line, so this
  // finds a request logged with alice's name.
  EXPECT_NE(lines.out.find("\talice\t127.0.0.1\n"), std::string::npos) << lines.out;
  EXPECT_NE(lines.out.find("GET\t/metrics\t200\t"), std::string::npos) << lines.out;
  EXPECT_NE(lines.out.find("message\tstopping on SIGTERM\n"), std::string::npos) << lines.out;
  EXPECT_EQ(log.find(kPassword), std::string::npos) << "a password in the log";
  EXPECT_EQ(log.find("wrong-canary"), std::string::npos) << "a password in the log";
  EXPECT_EQ(log.find(token), std::string::npos) << "a token in the log";
  EXPECT_EQ(log.find("INODESTS"), std::string::npos) << "a statement in the log";
}

TEST_F(ServeMetrics, IsOffByDefaultAndATokenFileOpensItToAnyAddress) {
  {
    ServeProcess server({db_, "--listen", "127.0.0.1:0"});
    ASSERT_GT(server.port(), 0) << server.firstLine();
    EXPECT_EQ(get(server.url("/metrics")).status, 404);
    EXPECT_EQ(server.stop(), 0);
  }
  const std::string tokenFile = dir_.file("metrics.token");
  const std::string metricsToken = "c0llect0r-t0ken-5e8a";
  writeFile(tokenFile, metricsToken + "\n");
  ASSERT_EQ(chmod(tokenFile.c_str(), 0644), 0);
  // This call returns only when the program ends, so it relies on serve giving up over a token
  // file that others can read. That is exit code 1, while a bad option gives 2.
  ProcessResult open = monhub({"serve", db_, "--listen", "127.0.0.1:0", "--metrics", "on",
                               "--metrics-token-file", tokenFile});
  EXPECT_EQ(open.exitCode, 1);
  EXPECT_NE(open.err.find("cannot use the metrics token file"), std::string::npos) << open.err;
  EXPECT_EQ(open.err.find(metricsToken), std::string::npos) << open.err;

  ASSERT_EQ(chmod(tokenFile.c_str(), 0600), 0);
  ServeProcess server(
      {db_, "--listen", "127.0.0.1:0", "--metrics", "on", "--metrics-token-file", tokenFile});
  ASSERT_GT(server.port(), 0) << server.firstLine();
  // With a token set, even a loopback client is refused without it, and a user's session token
  // does not stand in for it.
  EXPECT_EQ(get(server.url("/metrics")).status, 403);
  HttpAnswer login = post(server.url("/login"), loginEnvelope("alice", kPassword));
  EXPECT_EQ(get(server.url("/metrics"), tokenOf(login.body)).status, 403);
  HttpAnswer scrape = get(server.url("/metrics"), metricsToken);
  EXPECT_EQ(scrape.status, 200);
  // The samples are dropped; the call is there for the parser's check inside it.
  parsedScrape(scrape.body);
  EXPECT_EQ(server.stop(), 0);
  EXPECT_EQ(server.log().find(metricsToken), std::string::npos) << "the token in the log";
}

TEST_F(ServeMetrics, RefusesBadValues) {
  struct Case {
    std::vector<std::string> args;
    const char *message;
  };
  const Case cases[] = {
      {{"--log-format", "xml"}, "--log-format must be text or json"},
      {{"--metrics", "yes"}, "--metrics must be on or off"},
      {{"--metrics-token-file", "/nonexistent"}, "--metrics-token-file needs --metrics on"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = {"serve", db_, "--listen", "127.0.0.1:0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProcessResult result = monhub(args);
    // Code 2 marks a command line that is refused as such. The last case has a token file without
    // --metrics on, and it is that combination the message names.
    EXPECT_EQ(result.exitCode, 2) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

} // namespace
} // namespace monhub::test
