// monhub serve on a PostgreSQL store: the plug-ins' listing over HTTP as
// the SQLite hub answers it, and GET /readyz that follows the store's
// reachability while the server keeps running.
#include <algorithm>
#include <string>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "child_process.h"
#include "hub_test_support.h"
#include "pg_connection.h"
#include "postgres_cluster.h"

namespace monhub::test {
namespace {

constexpr const char *kPassword = "serve-on-pg-pw";
constexpr const char *kListing =
    "SELECT NODE, PRODUCT, VERSION, Q7ONLINE FROM Q7SRV.INODESTS WHERE NODE LIKE '*' "
    "AND (PRODUCT = 'HW' OR PRODUCT = 'RJ' OR PRODUCT = 'PV')";

std::size_t discard(char *, std::size_t size, std::size_t count, void *) { return size * count; }

// The HTTP status of GET url, 0 when it got no answer.
long getStatus(const std::string &url) {
  CURL *curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
  long status = 0;
  if (curl_easy_perform(curl) == CURLE_OK)
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  return status;
}

std::vector<std::vector<std::string>> sortedRows(const std::string &soap) {
  ParsedReply reply = parseReply(soap);
  std::sort(reply.rows.begin(), reply.rows.end());
  return reply.rows;
}

TEST(ServeOnPostgres, ListsAsTheSqliteHubAndIsReadyWhileTheStoreIs) {
  pgtest::ScratchDatabase database;
  ScratchDir dir;
  const std::string store = database.connectionString();
  const std::string role = database.role("query");
  writeFile(dir.file("nodes.csv"), sampleFile("nodes.csv"));
  ASSERT_EQ(monhub({"init", store, "--query-role", role}).exitCode, 0);
  ASSERT_EQ(monhub({"import", store, dir.file("nodes.csv")}).exitCode, 0);
  ASSERT_EQ(monhub({"user", "add", store, "alice"}, std::string(kPassword) + "\n").exitCode, 0);
  makeStore(dir.file("hub.db"), sampleFile("nodes.csv"));

  BackgroundOptions options;
  options.captureErrors = true;
  Background server({MONHUB_PROGRAM, "serve", store, "--listen", "127.0.0.1:0"},
                    inheritedEnvironment(), options);
  const std::string line = server.firstLine();
  ASSERT_EQ(line.rfind("listening on 127.0.0.1:", 0), 0u) << line << server.errors();
  const std::string url = "http://127.0.0.1:" + line.substr(line.rfind(':') + 1);
  const std::string base = url.substr(0, url.find_last_not_of("\r\n") + 1);

  EXPECT_EQ(getStatus(base + "/readyz"), 200);
  const std::string token = tokenOf(post(base + "/login", loginEnvelope("alice", kPassword)).body);
  ASSERT_FALSE(token.empty());
  HttpAnswer listed = post(base + "/soap", queryOf(kListing), token);
  ASSERT_EQ(listed.status, 200) << listed.body;
  const Reply sqlite = Engine::open(dir.file("hub.db"))->execute(kListing);
  EXPECT_EQ(sortedRows(listed.body), sortedRows(sqlite.soap));
  EXPECT_EQ(parseReply(listed.body).rows.size(), 20u);

  // The store goes away (no new connections, the kept ones ended) ...
  pg::Connection cluster = pg::Connection::open(pgtest::clusterConnectionString());
  const std::string name = cluster.quoteIdentifier(database.name());
  cluster.exec(("ALTER DATABASE " + name + " ALLOW_CONNECTIONS false").c_str());
  cluster.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = $1",
               pg::Params().text(database.name()));
  EXPECT_EQ(getStatus(base + "/readyz"), 503);
  EXPECT_EQ(post(base + "/soap", queryOf(kListing), token).status, 503);
  // ... and comes back: the same server serves again.
  cluster.exec(("ALTER DATABASE " + name + " ALLOW_CONNECTIONS true").c_str());
  EXPECT_EQ(getStatus(base + "/readyz"), 200);
  HttpAnswer again = post(base + "/soap", queryOf(kListing), token);
  EXPECT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(server.stop(), 0) << server.errors();
}

} // namespace
} // namespace monhub::test
